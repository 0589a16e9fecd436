#include "core/page_text/page_text.hpp"

#include <memory>
#include <poppler-document.h>
#include <poppler-page.h>

#include "core/common/conversion_error.hpp"
#include "core/common/text.hpp"

namespace kestrova {

// Interim primary-only version; the page_text module replaces it with the full pipeline.
PageText extract_page_texts(const std::string& path, const ExtractionProfile& profile) {
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
    if (!doc || doc->is_locked()) throw ConversionError("failed to parse PDF: cannot open " + path);
    PageText pages;
    for (int i = 0; i < doc->pages(); ++i) {
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        if (!page) continue;
        auto bytes = page->text(poppler::rectf(), poppler::page::physical_layout).to_utf8();
        std::string text(bytes.begin(), bytes.end());
        if (text.ends_with("\n\f")) text.resize(text.size() - 2);
        if (text.ends_with("\f")) text.pop_back();
        if (!is_blank(text)) pages.push_back(std::move(text));
    }
    if (pages.empty()) throw ConversionError(std::string(profile.all_blank_message));
    return pages;
}

}  // namespace kestrova
