#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace poppler {
class document;
}

namespace kestrova {

// What the primary extractor gives: the text of every page in page order, or its error.
struct PrimaryResult {
    std::vector<std::string> pages;    // page terminator removed, otherwise as extracted
    std::optional<std::string> error;  // set when the extractor failed
};

// Poppler in physical layout, which keeps table columns apart by runs of spaces. Poppler's own
// messages are kept off standard error; the last of them goes into the error text. A document
// whose form field tree would take poppler practically forever to walk counts as a failure.
// An encrypted document is opened with the password, when one is given.
PrimaryResult run_primary_extractor(const std::string& path);
PrimaryResult run_primary_extractor(const std::string& path, const std::string& password);

// True when poppler-cpp's round trip of page text through UTF-16 gives these bytes back
// unchanged: UTF-8 without NUL, surrogates, byte order marks or the non-characters U+FFFE and
// U+FFFF.
bool round_trips_unchanged(std::string_view text);

// For each page 1..N of the primary extractor: true when the page cannot be read or its text is
// blank after Unicode trimming. Throws ConversionError when the document cannot be opened
// (unreadable, locked by a password, or a form field tree too large to walk).
std::vector<bool> primary_page_blank_flags(const std::string& path,
                                           const std::string& password = {});
// The same with the pages the extractor cannot read left unknown.
std::vector<std::optional<bool>> primary_page_blankness(const std::string& path,
                                                        const std::string& password = {});

// Hands the document, opened as the extractor opens it, to use; poppler's messages stay off
// standard error meanwhile. Throws ConversionError when the document cannot be opened.
void with_poppler_document(const std::string& path,
                           const std::function<void(const poppler::document&)>& use);
// The same for an encrypted document, opened with the password (none when empty).
void with_poppler_document(const std::string& path, const std::string& password,
                           const std::function<void(const poppler::document&)>& use);

}  // namespace kestrova
