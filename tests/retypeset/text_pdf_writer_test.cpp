/*
 * Checks the plain-text PDF writer end to end. Each test writes PageText through write_text_pdf,
 * has qpdf validate the file, and reads back every shown string with its baseline, left edge, size
 * and font. The table test pins the layout rules: a 267 mm first baseline, 16 mm per written line,
 * 8 mm per blank line, 16 lines a page, and a new page for each entry. The other tests cover the
 * chosen font, A4 page boxes and the title, one progress event per entry, and replacing or failing
 * on the output path.
 */
#include "core/retypeset/text_pdf_writer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <qpdf/QPDF.hh>
#include <string>
#include <utility>
#include <vector>

#include "core/common/conversion_error.hpp"
#include "placed_text.hpp"
#include "support/pdf_builder.hpp"
#include "support/process.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using retypeset_testing::PlacedText;
using retypeset_testing::read_placed_text;
using Line = std::pair<std::string, double>;  // shown bytes, baseline in mm
using Layout = std::vector<std::vector<Line>>;

// n lines "{prefix}1" .. "{prefix}n", each ending in a line feed.
std::string numbered_lines(const std::string& prefix, int n) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += prefix + std::to_string(i) + "\n";
    return text;
}

// The expected layout of consecutive written lines starting at the top of a page.
std::vector<Line> stacked(const std::string& prefix, int first, int count) {
    std::vector<Line> lines;
    for (int i = 0; i < count; ++i) {
        // Baseline i drops 16 mm from the 267 mm top, so index 15, the sixteenth line, sits at 267
        // - 240 = 27 mm, the last slot before a page break.
        lines.emplace_back(prefix + std::to_string(first + i), 267.0 - 16.0 * i);
    }
    return lines;
}

class WriteTextPdfTest : public ::testing::Test {
  protected:
    // The qpdf check uses EXPECT rather than ASSERT, so a malformed file still has its text read
    // and compared. The result is one list of placed strings per page, in page order.
    std::vector<std::vector<PlacedText>> write(const PageText& pages,
                                               StandardFont font = StandardFont::Courier) {
        write_text_pdf(pages, output, font, sink);
        EXPECT_TRUE(testing::qpdf_check_ok(output.string()));
        return read_placed_text(output.string());
    }

    testing::TempDir dir;
    fs::path output = dir / "out.pdf";
    std::vector<ProgressEvent> events;
    ProgressSink sink{[this](const ProgressEvent& e) { events.push_back(e); }, "pdf2scan"};
};

TEST_F(WriteTextPdfTest, PlacesLinesByTheLayoutRules) {
    const std::string long_line(300, 'L');
    struct Case {
        const char* name;
        PageText pages;
        Layout expected;
    };
    // Worked blank-line example: "a\n\n \n\tb" has two blank lines between a and b, since the one
    // holding only a space also counts, so b sits at 267 - 16 - 8 - 8 = 235 mm. In the WinAnsi
    // case, é, the en dash and the euro sign become the single bytes 0xE9, 0x96 and 0x80, while
    // the CJK character is dropped.
    const Case cases[] = {
        {"blank line steps 8 mm", {"Title\n\nBody"}, {{{"Title", 267}, {"Body", 243}}}},
        {"several blank lines", {"a\n\n \n\tb"}, {{{"a", 267}, {"b", 235}}}},
        {"surrounding white space trimmed",
         {"   indented  \t\n\xE3\x80\x80ideographic space\xE3\x80\x80"},
         {{{"indented", 267}, {"ideographic space", 251}}}},
        {"Chinese line written empty but stepped", {"中文标题\nabc"}, {{{"", 267}, {"abc", 251}}}},
        {"WinAnsi characters kept, others dropped",
         {"caf\xC3\xA9 \xE2\x80\x93 \xE2\x82\xAC"
          "5 \xE4\xB8\xAD!"},
         {{{"caf\xE9 \x96 \x80"
            "5 !",
            267}}}},
        {"carriage returns belong to the line end", {"a\r\nb\r\n"}, {{{"a", 267}, {"b", 251}}}},
        {"long line kept whole", {long_line}, {{{long_line, 267}}}},
        {"each entry on its own page",
         {"one", "two\nthree"},
         {{{"one", 267}}, {{"two", 267}, {"three", 251}}}},
        {"16 lines fill one page", {numbered_lines("l", 16)}, {stacked("l", 1, 16)}},
        {"17th line blank still gets a page",
         {numbered_lines("l", 16) + "   \n"},
         {stacked("l", 1, 16), {}}},
        {"40 lines make 16, 16 and 8",
         {numbered_lines("l", 40)},
         {stacked("l", 1, 16), stacked("l", 17, 16), stacked("l", 33, 8)}},
        {"5 and 20 lines make three pages",
         {numbered_lines("a", 5), numbered_lines("b", 20)},
         {stacked("a", 1, 5), stacked("b", 1, 16), stacked("b", 17, 4)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pages = write(c.pages);
        ASSERT_EQ(pages.size(), c.expected.size());
        for (std::size_t p = 0; p < pages.size(); ++p) {
            SCOPED_TRACE("page " + std::to_string(p + 1));
            ASSERT_EQ(pages[p].size(), c.expected[p].size());
            for (std::size_t k = 0; k < pages[p].size(); ++k) {
                const PlacedText& got = pages[p][k];
                EXPECT_EQ(got.bytes, c.expected[p][k].first);
                EXPECT_NEAR(got.y_mm, c.expected[p][k].second, 1e-3);
                // Every string on every page starts 20 mm from the left edge in 10 pt Courier,
                // which is write's default font.
                EXPECT_NEAR(got.x_mm, 20.0, 1e-3);
                EXPECT_EQ(got.size_pt, 10.0);
                EXPECT_EQ(got.base_font, "/Courier");
            }
        }
    }
}

TEST_F(WriteTextPdfTest, UsesTheChosenFont) {
    for (const auto& [font, name] : {std::pair{StandardFont::Courier, "/Courier"},
                                     std::pair{StandardFont::Helvetica, "/Helvetica"}}) {
        const auto pages = write({"x", "y"}, font);
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(pages[0].at(0).base_font, name);
        EXPECT_EQ(pages[1].at(0).base_font, name);
    }
}

TEST_F(WriteTextPdfTest, MakesTitledA4Pages) {
    write({"first", numbered_lines("x", 20)});
    QPDF pdf;
    pdf.processFile(output.string().c_str());
    EXPECT_EQ(pdf.getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Kestrova");
    const auto pages = pdf.getAllPages();
    ASSERT_EQ(pages.size(), 3u);
    for (QPDFObjectHandle page : pages) {
        auto box = page.getKey("/MediaBox").getArrayAsVector();
        ASSERT_EQ(box.size(), 4u);
        // 595.2757 by 841.8899 points is A4, 210 by 297 mm, at 72 points per inch.
        EXPECT_NEAR(box[2].getNumericValue(), 595.2757, 1e-3);
        EXPECT_NEAR(box[3].getNumericValue(), 841.8899, 1e-3);
    }
}

TEST_F(WriteTextPdfTest, ReportsOnceAfterEachEntry) {
    // The three entries make five PDF pages (1, 3 and 1), yet the messages count entries. There is
    // one event per entry, with progress 100k/3 truncated to 33, 66 and 100.
    write({"a", numbered_lines("b", 40), "c"});
    std::vector<std::pair<int, std::string>> seen;
    for (const ProgressEvent& e : events) seen.emplace_back(e.progress, e.message);
    EXPECT_EQ(seen,
              (std::vector<std::pair<int, std::string>>{
                  {33, "writing page 1/3"}, {66, "writing page 2/3"}, {100, "writing page 3/3"}}));
}

TEST_F(WriteTextPdfTest, ReplacesAnExistingFileAndReportsOsFailures) {
    // A stale 100000-byte file at the target must be replaced whole, not partly overwritten, so
    // the re-read file holds only "fresh".
    testing::write_file(output, std::string(100000, 'z'));
    write({"fresh"});
    EXPECT_EQ(read_placed_text(output.string()).at(0).at(0).bytes, "fresh");

    // A folder at the output path makes the write fail with a ConversionError that carries the
    // operating system's text for that error.
    fs::create_directory(dir / "taken.pdf");
    try {
        write_text_pdf({"x"}, dir / "taken.pdf", StandardFont::Courier, sink);
        ADD_FAILURE() << "a folder in the way must fail";
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "Is a directory");
    }
}

}  // namespace
}  // namespace kestrova
