/*
 * Assembles a PDF from FixturePage descriptions in a PdfBuilder that may already hold objects.
 * Four standard Type1 fonts are added once and shared by every page. The catalog and page tree are
 * then reserved, each page gets its content stream and page dictionary, and the tree and catalog
 * are filled last.
 */
#include "support/page_fixtures.hpp"

namespace kestrova::testing {
namespace {

std::string ref(int number) {
    return std::to_string(number) + " 0 R";
}

// Drops trailing zeros and then a bare point: 595 gives "595.000000", then "595.", then "595";
// 612.5 gives "612.5".
std::string number_text(double value) {
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.ends_with('.')) text.pop_back();
    return text;
}

}  // namespace

std::string make_page_pdf(PdfBuilder& pdf, const std::vector<FixturePage>& pages) {
    std::string fonts = "/Font <<";
    int index = 1;
    for (const char* name : {"Helvetica", "Helvetica-Bold", "Times-Italic", "Courier"}) {
        const int font = pdf.add(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + name +
                                 " /Encoding /WinAnsiEncoding >>");
        fonts += " /F" + std::to_string(index++) + " " + ref(font);
    }
    // Reserved before the pages so each page dictionary can name the tree as /Parent before the
    // tree's body exists.
    const int catalog = pdf.reserve();
    const int tree = pdf.reserve();
    std::string kids;
    for (const FixturePage& page : pages) {
        const int contents = pdf.add_stream("", page.content);
        // fonts is still open, so page.fonts lands inside the /Font dictionary; page.resources
        // goes inside /Resources and page.entries into the page dictionary itself.
        kids += ref(pdf.add("<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 " +
                            number_text(page.width) + " " + number_text(page.height) +
                            "] /Contents " + ref(contents) + " /Resources << " + fonts + " " +
                            page.fonts + " >> " + page.resources + " >> " + page.entries + " >>")) +
                " ";
    }
    pdf.set(tree,
            "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
    return pdf.build(catalog);
}

}  // namespace kestrova::testing
