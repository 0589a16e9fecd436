/*
 * Helpers that add fonts, ToUnicode CMaps and encoded strings to a PdfBuilder and assemble test
 * PDFs from raw content pages, plus encryption of a finished file through the qpdf command. Each
 * font helper returns the new font object's number. Callers put that number into a ContentPage's
 * fonts map under a resource name. build_content_pdf then writes those names into each page's
 * /Resources or, when asked, into one /Resources on the page tree.
 */
#include "support/pdf_text_fixtures.hpp"

#include <stdexcept>

#include "support/process.hpp"

namespace kestrova::testing {
namespace {

std::string ref(int number) {
    return std::to_string(number) + " 0 R";
}

// std::map keeps names sorted, so the entries come out in name order, e.g. F1 before F2.
std::string font_resources(const std::map<std::string, int>& fonts) {
    std::string dict = "/Resources << /Font << ";
    for (const auto& [name, number] : fonts) dict += "/" + name + " " + ref(number) + " ";
    return dict + ">> >>";
}

}  // namespace

int add_simple_font(PdfBuilder& pdf, std::string_view base_font, std::string_view encoding,
                    std::string_view subtype) {
    std::string dict = "<< /Type /Font /Subtype /" + std::string(subtype) + " /BaseFont /" +
                       std::string(base_font);
    // An empty encoding leaves the /Encoding key out entirely.
    if (!encoding.empty()) dict += " /Encoding " + std::string(encoding);
    return pdf.add(dict + " >>");
}

int add_simple_font_with_to_unicode(PdfBuilder& pdf, std::string_view base_font,
                                    std::string_view encoding, std::string_view cmap_body) {
    // The CMap stream is added first so the font dictionary can refer to its number.
    const int cmap = pdf.add_stream("", to_unicode_cmap(cmap_body));
    std::string dict = "<< /Type /Font /Subtype /Type1 /BaseFont /" + std::string(base_font);
    if (!encoding.empty()) dict += " /Encoding " + std::string(encoding);
    return pdf.add(dict + " /ToUnicode " + ref(cmap) + " >>");
}

int add_type0_font(PdfBuilder& pdf, std::string_view cmap_name, std::string_view cmap_body) {
    // A cmap name starting with UniGB selects a CIDFontType0 font with the GB1 ordering; any other
    // name selects CIDFontType2 with the Identity ordering.
    const bool chinese = cmap_name.starts_with("UniGB");
    const std::string base_font = chinese ? "STSong-Light" : "KestrovaTestCID";
    const std::string ordering = chinese ? "(GB1) /Supplement 2" : "(Identity) /Supplement 0";
    const int descriptor =
        pdf.add("<< /Type /FontDescriptor /FontName /" + base_font +
                " /Flags 4 /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 880 /Descent -120 "
                "/CapHeight 700 /StemV 80 >>");
    const int descendant = pdf.add(
        std::string("<< /Type /Font /Subtype ") + (chinese ? "/CIDFontType0" : "/CIDFontType2") +
        " /BaseFont /" + base_font + " /CIDSystemInfo << /Registry (Adobe) /Ordering " + ordering +
        " >> /FontDescriptor " + ref(descriptor) + " /DW 1000 >>");
    std::string dict = "<< /Type /Font /Subtype /Type0 /BaseFont /" + base_font + " /Encoding /" +
                       std::string(cmap_name) + " /DescendantFonts [" + ref(descendant) + "]";
    // An empty cmap_body gives the font no /ToUnicode entry.
    if (!cmap_body.empty()) {
        dict += " /ToUnicode " + ref(pdf.add_stream("", to_unicode_cmap(cmap_body)));
    }
    return pdf.add(dict + " >>");
}

std::string to_unicode_cmap(std::string_view body) {
    // body is inserted as it stands between the fixed CMap header and footer.
    return "/CIDInit /ProcSet findresource begin\n"
           "12 dict begin\n"
           "begincmap\n"
           "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
           "/CMapName /Adobe-Identity-UCS def\n"
           "/CMapType 2 def\n" +
           std::string(body) +
           "\nendcmap\n"
           "CMapName currentdict /CMap defineresource pop\n"
           "end\n"
           "end\n";
}

std::string pdf_hex(std::string_view bytes) {
    // Each byte becomes two uppercase hex digits, e.g. "Hi" gives <4869>.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out = "<";
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += kDigits[b >> 4];
        out += kDigits[b & 0xF];
    }
    return out + ">";
}

// Writes each UTF-16 code unit high byte first, e.g. u"A" gives bytes 00 41; a surrogate pair is
// written as its two units.
std::string utf16be(std::u16string_view text) {
    std::string out;
    for (char16_t unit : text) {
        out += static_cast<char>(unit >> 8);
        out += static_cast<char>(unit & 0xFF);
    }
    return out;
}

std::string build_content_pdf(PdfBuilder& pdf, const std::vector<ContentPage>& pages,
                              const ContentPdfOptions& options) {
    const int catalog = pdf.reserve();
    const int pages_node = pdf.reserve();
    std::map<std::string, int> all_fonts;
    std::string kids;
    for (const ContentPage& page : pages) {
        const int contents = pdf.add_stream(page.stream_entries, page.content);
        std::string dict = "<< /Type /Page /Parent " + ref(pages_node) +
                           " /MediaBox [0 0 595 842] /Contents " + ref(contents);
        if (options.resources_on_pages_node) {
            // insert keeps the first number seen for a name, so a later page that reuses a
            // resource name for another font does not change the shared entry.
            all_fonts.insert(page.fonts.begin(), page.fonts.end());
        } else {
            dict += " " + font_resources(page.fonts);
        }
        kids += ref(pdf.add(dict + " >>")) + " ";
    }
    std::string pages_dict =
        "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size());
    if (options.resources_on_pages_node) pages_dict += " " + font_resources(all_fonts);
    pdf.set(pages_node, pages_dict + " >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(pages_node) + " >>");
    return pdf.build(catalog);
}

void encrypt_pdf(const std::filesystem::path& input, const std::filesystem::path& output,
                 const std::string& user_password, const std::string& owner_password) {
    // Runs qpdf with a 256-bit key; any non-zero exit code becomes an exception.
    const auto result = run_command({"qpdf", "--encrypt", user_password, owner_password, "256",
                                     "--", input.string(), output.string()});
    if (result.exit_code != 0) throw std::runtime_error("qpdf --encrypt failed");
}

}  // namespace kestrova::testing
