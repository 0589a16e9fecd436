#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "support/pdf_builder.hpp"

namespace kestrova::testing {

// Fonts for text fixtures; each adds its objects to pdf and returns the font's number.
// encoding is a raw PDF value ("/WinAnsiEncoding", "<< /Differences [65 /Alpha] >>") or empty.
int add_simple_font(PdfBuilder& pdf, std::string_view base_font, std::string_view encoding = {},
                    std::string_view subtype = "Type1");
// A simple font whose characters come from the ToUnicode CMap made from cmap_body.
int add_simple_font_with_to_unicode(PdfBuilder& pdf, std::string_view base_font,
                                    std::string_view encoding, std::string_view cmap_body);
// A composite (Type0) font with a predefined CMap name ("Identity-H", "UniGB-UCS2-H") and,
// when cmap_body is not empty, a ToUnicode CMap made from it.
int add_type0_font(PdfBuilder& pdf, std::string_view cmap_name, std::string_view cmap_body = {});

// A complete ToUnicode CMap around sections such as
// "1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfchar <41> <0042> endbfchar".
std::string to_unicode_cmap(std::string_view body);

// "<...>" hex string of the bytes; utf16be() gives the big-endian bytes of UTF-16 text.
std::string pdf_hex(std::string_view bytes);
std::string utf16be(std::u16string_view text);

struct ContentPage {
    std::string content = {};               // content operators, stored as given
    std::map<std::string, int> fonts = {};  // resource name without "/" -> font object
    std::string stream_entries = {};        // extra stream dictionary entries, e.g. a /Filter
};

struct ContentPdfOptions {
    bool resources_on_pages_node = false;  // fonts of all pages on /Pages, inherited
};

// Catalog, page tree and pages (A4) around fonts already added to pdf; returns the file bytes.
std::string build_content_pdf(PdfBuilder& pdf, const std::vector<ContentPage>& pages,
                              const ContentPdfOptions& options = {});

// A copy of a PDF that needs user_password to be opened (AES-256, through the qpdf CLI).
void encrypt_pdf(const std::filesystem::path& input, const std::filesystem::path& output,
                 const std::string& user_password, const std::string& owner_password);

}  // namespace kestrova::testing
