/*
 * Reads page text with qpdf alone. Each page's font resources are resolved through a FontDecoders
 * cache and handed to collect_page_text, which walks the content operations. One FontDecoders
 * lives for one document read, so the decoder of an indirect font object is built once and shared
 * by all pages, while a direct font dictionary gets a fresh decoder on each lookup. A failure on
 * one page only means no text for that page. Only a failure to load the document or get its pages,
 * or an all-blank result, raises ConversionError.
 */
#include "core/page_text/object_text_reader.hpp"

#include <cmath>
#include <map>
#include <memory>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <tuple>
#include <utility>
#include <vector>

#include "core/common/conversion_error.hpp"
#include "core/common/qpdf_io.hpp"
#include "core/common/text.hpp"
#include "core/page_text/page_content_text.hpp"

namespace kestrova {
namespace {

// Decoders of the document's fonts, built once per font object and shared by its pages.
class FontDecoders {
  public:
    // Direct fonts have no object identity to key on, so each call builds another decoder. The
    // returned pointers stay valid until the cache is destroyed, because each decoder sits in its
    // own unique_ptr.
    const FontDecoder* get(QPDFObjectHandle font) {
        if (!font.isIndirect()) {
            direct_.push_back(std::make_unique<FontDecoder>(build(font)));
            return direct_.back().get();
        }
        auto& slot = by_object_[font.getObjGen()];
        if (!slot) slot = std::make_unique<FontDecoder>(build(font));
        return slot.get();
    }

  private:
    static FontDecoder build(QPDFObjectHandle font) {
        try {
            return FontDecoder::for_font(font);
        } catch (const std::exception&) {
            // A value-initialised FontDecoder has form kUndecodable, so every decode() on it fails
            // and the page's text in that font is left out.
            return {};  // a damaged font dictionary decodes nothing
        }
    }

    std::map<QPDFObjGen, std::unique_ptr<FontDecoder>> by_object_;
    std::vector<std::unique_ptr<FontDecoder>> direct_;
};

std::optional<std::string> page_text(QPDFPageObjectHelper& page, FontDecoders& decoders) {
    try {
        // Resources may be inherited from the page tree.
        QPDFObjectHandle resources = page.getAttribute("/Resources", false);
        QPDFObjectHandle font_dict =
            resources.isDictionary() ? resources.getKey("/Font") : QPDFObjectHandle::newNull();
        std::map<std::string, const FontDecoder*> page_fonts;
        // Memoises lookups per resource name within this page, so a repeated Tf of the same name
        // reaches the cache once. A name the font dictionary lacks yields null without entering
        // the map.
        const FontLookup lookup = [&](const std::string& name) -> const FontDecoder* {
            if (!font_dict.isDictionary() || !font_dict.hasKey(name)) return nullptr;
            auto [slot, added] = page_fonts.try_emplace(name, nullptr);
            if (added) slot->second = decoders.get(font_dict.getKey(name));
            return slot->second;
        };
        return collect_page_text(page, lookup);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

template <typename Load>
PageText read_loaded_pdf(const Load& load, bool check_page_tree) {
    std::unique_ptr<QPDF> pdf;
    std::vector<QPDFPageObjectHelper> pages;
    try {
        pdf = load();
        pages = QPDFPageDocumentHelper(*pdf).getAllPages();
    } catch (const std::exception& error) {
        throw ConversionError(std::string("failed to parse PDF: ") + error.what());
    }
    // The page-count check runs only with check_page_tree; otherwise a document without pages
    // falls through to the all-empty error below.
    if (check_page_tree && pages.empty()) throw ConversionError("PDF has no pages");

    FontDecoders decoders;
    PageText texts;
    for (QPDFPageObjectHelper& page : pages) {
        auto text = page_text(page, decoders);
        // Blank and failed pages are dropped, so the result can be shorter than the page count and
        // no longer tells which page each text came from.
        if (text && !is_blank(*text)) texts.push_back(std::move(*text));
    }
    if (texts.empty()) throw ConversionError("all pages returned empty text");
    return texts;
}

// Crop box size as displayed; zero when the box cannot be read.
std::pair<double, double> displayed_size(QPDFPageObjectHelper& page) {
    try {
        const auto box = page.getCropBox(false).getArrayAsRectangle();
        double width = std::abs(box.urx - box.llx);
        double height = std::abs(box.ury - box.lly);
        QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
        // Normalises negative and large rotations into [0,180). For example, -90 gives ((-90 %
        // 180) + 180) % 180 = 90, and 270 also gives 90, so width and height swap.
        if (rotate.isInteger() && ((rotate.getIntValue() % 180) + 180) % 180 == 90) {
            std::swap(width, height);
        }
        return {width, height};
    } catch (const std::exception&) {
        return {0, 0};
    }
}

}  // namespace

std::vector<bool> object_page_blank_flags(const std::vector<QPDFObjectHandle>& pages) {
    FontDecoders decoders;
    std::vector<bool> blank;
    blank.reserve(pages.size());
    for (const QPDFObjectHandle& object : pages) {
        QPDFPageObjectHelper page(object);
        const auto text = page_text(page, decoders);
        blank.push_back(!text || is_blank(*text));
    }
    return blank;
}

std::vector<ObjectPage> read_pages_by_objects(const std::string& path,
                                              const std::string& password) {
    std::unique_ptr<QPDF> pdf;
    std::vector<QPDFPageObjectHelper> pages;
    try {
        pdf = load_pdf(path, password);
        pages = QPDFPageDocumentHelper(*pdf).getAllPages();
    } catch (const std::exception& error) {
        throw ConversionError(std::string("failed to parse PDF: ") + error.what());
    }
    FontDecoders decoders;
    std::vector<ObjectPage> result;
    result.reserve(pages.size());
    for (QPDFPageObjectHelper& page : pages) {
        ObjectPage entry;
        std::tie(entry.width, entry.height) = displayed_size(page);
        // A page whose text fails keeps its size and an empty text, so the result has exactly one
        // entry per page, in order.
        if (auto text = page_text(page, decoders)) entry.text = std::move(*text);
        result.push_back(std::move(entry));
    }
    return result;
}

PageText read_page_texts_by_objects(const std::string& path, bool check_page_tree,
                                    const std::string& password) {
    return read_loaded_pdf([&] { return load_pdf(path, password); }, check_page_tree);
}

PageText read_page_texts_by_objects_in_memory(std::string_view bytes, bool check_page_tree) {
    return read_loaded_pdf([&] { return load_pdf_from_memory("in-memory PDF", bytes); },
                           check_page_tree);
}

}  // namespace kestrova
