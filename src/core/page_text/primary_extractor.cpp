#include "core/page_text/primary_extractor.hpp"

#include <GlobalParams.h>
#include <PDFDoc.h>
#include <TextOutputDev.h>
#include <goo/GooString.h>
#include <poppler-document.h>
#include <poppler-page.h>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "core/common/conversion_error.hpp"
#include "core/common/text.hpp"
#include "core/page_text/form_field_guard.hpp"
#include "core/page_text/poppler_messages.hpp"

namespace kestrova {
namespace {

constexpr const char* kFormTreeTooLarge =
    "the form field tree of the PDF document is too large to walk";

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
        error = kFormTreeTooLarge;
        return nullptr;
    }
    return doc;
}

// Every page ends with "\n\f"; no consumer should ever see that terminator.
void drop_page_terminator(std::string& text) {
    if (text.ends_with('\f')) text.pop_back();
    if (text.ends_with('\n')) text.pop_back();
}

std::optional<std::string> page_text(const poppler::document& doc, int index) {
    std::unique_ptr<poppler::page> page(doc.create_page(index));
    if (!page) return std::nullopt;
    const auto bytes = page->text(poppler::rectf(), poppler::page::physical_layout).to_utf8();
    std::string text(bytes.begin(), bytes.end());
    drop_page_terminator(text);
    return text;
}

void append_text(void* stream, const char* text, int length) {
    static_cast<std::string*>(stream)->append(text, static_cast<std::size_t>(length));
}

// The page text poppler-cpp gives, taken from the text device itself. poppler-cpp passes the
// device's UTF-8 through UTF-16 and back, which leaves it as it is unless it holds a NUL, a
// byte sequence that is not UTF-8 (surrogates and overlong forms included), or a byte order
// mark or non-character that a converter might treat apart; such a page is not returned here.
std::optional<std::string> device_page_text(PDFDoc& doc, int index) {
    if (!doc.getPage(index + 1)) return std::nullopt;
    std::string text;
    {
        TextOutputDev device(append_text, &text, true, 0, false, false);
        if (!device.isOk()) return std::nullopt;
        doc.displayPage(&device, index + 1, 72, 72, 0, false, true, false);
    }
    if (!round_trips_unchanged(text)) return std::nullopt;
    drop_page_terminator(text);
    return text;
}

// The document as the text device reads it, opened as poppler-cpp opens it; null when that
// fails, a locked document included, which the document interface then reports.
std::unique_ptr<PDFDoc> open_for_device(const std::string& path, const std::string& password) {
    const std::optional<GooString> key{GooString(password)};
    auto doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(path), key, key);
    if (!doc->isOk()) return nullptr;
    return doc;
}

}  // namespace

bool round_trips_unchanged(std::string_view text) {
    if (text.find('\0') != std::string_view::npos || !is_valid_utf8(text)) return false;
    // In valid UTF-8 these byte runs can only be the characters themselves.
    for (const std::string_view set_apart : {"\xEF\xBB\xBF", "\xEF\xBF\xBE", "\xEF\xBF\xBF"}) {
        if (text.find(set_apart) != std::string_view::npos) return false;
    }
    return true;
}

PrimaryResult run_primary_extractor(const std::string& path) {
    return run_primary_extractor(path, {});
}

PrimaryResult run_primary_extractor(const std::string& path, const std::string& password) {
    PopplerMessages messages;
    PrimaryResult result;
    {
        const GlobalParamsIniter poppler_globals(record_poppler_core_error);
        if (const auto device_doc = open_for_device(path, password)) {
            // Walking such a form field tree takes the extractor practically forever.
            if (form_field_tree_too_large(path, password)) {
                result.error = kFormTreeTooLarge;
                return result;
            }
            std::unique_ptr<poppler::document> doc;  // opened for the first page it must read
            const int count = device_doc->getNumPages();
            for (int index = 0; index < count; ++index) {
                auto text = device_page_text(*device_doc, index);
                if (!text) {
                    if (!doc) doc = open_document(path, messages, result.error, password);
                    if (!doc) return result;
                    text = page_text(*doc, index);
                }
                if (!text) {
                    result.error =
                        messages.describe("cannot read page " + std::to_string(index + 1));
                    result.pages.clear();
                    return result;
                }
                result.pages.push_back(std::move(*text));
            }
            return result;
        }
    }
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
