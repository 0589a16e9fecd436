#include "core/page_text/primary_extractor.hpp"

#include <poppler-document.h>
#include <poppler-page.h>

#include <functional>
#include <memory>

#include "core/common/conversion_error.hpp"
#include "core/common/text.hpp"
#include "core/page_text/form_field_guard.hpp"
#include "core/page_text/poppler_messages.hpp"

namespace kestrova {
namespace {

// Opens the document; on failure returns null and sets error.
std::unique_ptr<poppler::document> open_document(const std::string& path,
                                                 const PopplerMessages& messages,
                                                 std::optional<std::string>& error,
                                                 const std::string& password) {
    // Either password opens the document; the user gives one and does not say which.
    std::unique_ptr<poppler::document> doc(
        poppler::document::load_from_file(path, password, password));
    if (!doc) {
        error = messages.describe("cannot open the PDF document");
        return nullptr;
    }
    // Touching the pages of a locked document crashes, so it counts as a failure.
    if (doc->is_locked()) {
        error = "the PDF document is protected by a password";
        return nullptr;
    }
    // Walking such a form field tree takes the extractor practically forever.
    if (form_field_tree_too_large(path, password)) {
        error = "the form field tree of the PDF document is too large to walk";
        return nullptr;
    }
    return doc;
}

std::optional<std::string> page_text(const poppler::document& doc, int index) {
    std::unique_ptr<poppler::page> page(doc.create_page(index));
    if (!page) return std::nullopt;
    const auto bytes = page->text(poppler::rectf(), poppler::page::physical_layout).to_utf8();
    std::string text(bytes.begin(), bytes.end());
    // Every page ends with "\n\f"; no consumer should ever see that terminator.
    if (text.ends_with('\f')) text.pop_back();
    if (text.ends_with('\n')) text.pop_back();
    return text;
}

}  // namespace

PrimaryResult run_primary_extractor(const std::string& path) {
    return run_primary_extractor(path, {});
}

PrimaryResult run_primary_extractor(const std::string& path, const std::string& password) {
    PopplerMessages messages;
    PrimaryResult result;
    const auto doc = open_document(path, messages, result.error, password);
    if (!doc) return result;
    const int count = doc->pages();
    for (int index = 0; index < count; ++index) {
        auto text = page_text(*doc, index);
        if (!text) {
            result.error = messages.describe("cannot read page " + std::to_string(index + 1));
            result.pages.clear();
            return result;
        }
        result.pages.push_back(std::move(*text));
    }
    return result;
}

void with_poppler_document(const std::string& path,
                           const std::function<void(const poppler::document&)>& use) {
    with_poppler_document(path, std::string(), use);
}

void with_poppler_document(const std::string& path, const std::string& password,
                           const std::function<void(const poppler::document&)>& use) {
    PopplerMessages messages;
    std::optional<std::string> error;
    std::unique_ptr<poppler::document> doc;
    try {
        doc = open_document(path, messages, error, password);
    } catch (...) {
        error = messages.describe("cannot open the PDF document");
    }
    if (!doc) throw ConversionError(*error);
    use(*doc);
}

std::vector<std::optional<bool>> primary_page_blankness(const std::string& path,
                                                        const std::string& password) {
    std::vector<std::optional<bool>> blank;
    with_poppler_document(path, password, [&blank](const poppler::document& doc) {
        const int count = doc.pages();
        for (int index = 0; index < count; ++index) {
            try {
                const auto text = page_text(doc, index);
                blank.push_back(text ? std::optional<bool>(is_blank(*text)) : std::nullopt);
            } catch (...) {
                blank.push_back(std::nullopt);
            }
        }
    });
    return blank;
}

std::vector<bool> primary_page_blank_flags(const std::string& path, const std::string& password) {
    std::vector<bool> blank;
    for (const std::optional<bool>& page : primary_page_blankness(path, password)) {
        blank.push_back(page.value_or(true));
    }
    return blank;
}

}  // namespace kestrova
