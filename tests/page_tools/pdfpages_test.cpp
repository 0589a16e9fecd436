// Page tools: the pages each mode leaves and their turns, outlines that follow moved pages, and
// the page lists it refuses.
#include "core/page_tools/pdfpages.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <string>
#include <vector>

#include "core/common/conversion_error.hpp"
#include "support/pdf_builder.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;

// One output page: the number parsed from its "page N" text and its /Rotate, or 0 without one.
struct PageSeen {
    int number;  // the "page N" its text shows
    int rotate;
};

// Pipes each page's content through qpdf into a string and takes the digits after "(page "; the
// rotation comes from qpdf's attribute lookup, which also finds a value inherited from the page
// tree.
std::vector<PageSeen> read_pages(QPDF& pdf) {
    std::vector<PageSeen> seen;
    for (QPDFPageObjectHelper page : pdf.getAllPages()) {
        std::string text;
        Pl_String sink("contents", nullptr, text);
        page.pipeContents(&sink);
        const std::size_t at = text.find("(page ");
        // A page without that text reads as 0; stoi stops at the first non-digit, so "5) Tj" gives
        // 5.
        const int number = at == std::string::npos ? 0 : std::stoi(text.substr(at + 6));
        QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
        seen.push_back({number, rotate.isInteger() ? rotate.getIntValueAsInt() : 0});
    }
    return seen;
}

// Five pages showing page 1 to page 5, with an outline and attributes on the Pages node, so every
// page moved or split off must keep its inherited /Rotate 90.
class PdfPagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::vector<testing::TextPage> pages;
        for (int n = 1; n <= 5; ++n) pages.push_back({{"page " + std::to_string(n)}});
        // Attributes inherited from the page tree, as many producers write them: every page is
        // already turned by 90 degrees there.
        input = dir / "five.pdf";
        testing::SimplePdfOptions options;
        options.inherit_from_pages_node = true;
        options.with_outline = true;
        testing::write_file(input, testing::make_text_pdf(pages, options));
    }

    // Input is the fixture's file unless one is given; outputs go to dir/out, each option key is
    // copied into the request, and progress events are dropped.
    ConvertResult run(const nlohmann::json& options, const fs::path& file = {}) {
        ConvertRequest request{"pdfpages",
                               {(file.empty() ? input : file).string()},
                               (dir / "out").string(),
                               std::nullopt,
                               {}};
        for (const auto& [key, value] : options.items()) request.options[key] = value;
        return run_pdfpages(request, "pdfpages",
                            ProgressSink([](const ProgressEvent&) {}, "pdfpages"));
    }

    testing::TempDir dir;
    fs::path input;
};

TEST_F(PdfPagesTest, EachModeLeavesTheNamedPagesInTheirPlaceAndTurn) {
    struct Case {
        nlohmann::json options;
        std::string file;
        std::vector<int> numbers;
        std::vector<int> rotations;
    };
    // The default mode turns the listed pages 90 more, giving 180. Angle 270 on 90 wraps to 0, and
    // page 2, listed twice, is turned once. Delete accepts a full-width comma and the open range
    // "4-", leaving 1 and 3. Extract keeps document order whatever the list's order, and reorder
    // puts the listed pages first and the rest after in their order.
    const std::vector<Case> cases = {
        {{{"pages", "2, 4"}}, "five_rotated.pdf", {1, 2, 3, 4, 5}, {90, 180, 90, 180, 90}},
        {{{"angle", "180"}}, "five_rotated.pdf", {1, 2, 3, 4, 5}, {270, 270, 270, 270, 270}},
        {{{"angle", "270"}, {"pages", "1-2,2"}},
         "five_rotated.pdf",
         {1, 2, 3, 4, 5},
         {0, 0, 90, 90, 90}},
        {{{"mode", "delete"}, {"pages", "2，4-"}}, "five_deleted.pdf", {1, 3}, {90, 90}},
        {{{"mode", "extract"}, {"pages", "4-5,1"}}, "five_extracted.pdf", {1, 4, 5}, {90, 90, 90}},
        {{{"mode", "reorder"}, {"pages", "5,3"}},
         "five_reordered.pdf",
         {5, 3, 1, 2, 4},
         {90, 90, 90, 90, 90}},
        {{{"mode", "reorder"}, {"pages", "5-"}},
         "five_reordered.pdf",
         {5, 1, 2, 3, 4},
         {90, 90, 90, 90, 90}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.dump());
        const ConvertResult result = run(c.options);
        ASSERT_EQ(result.outputs.size(), 1u);
        EXPECT_EQ(fs::path(result.outputs[0]).filename(), c.file);
        QPDF pdf;
        pdf.processFile(result.outputs[0].c_str());
        std::vector<int> numbers, rotations;
        for (const PageSeen& page : read_pages(pdf)) {
            numbers.push_back(page.number);
            rotations.push_back(page.rotate);
        }
        EXPECT_EQ(numbers, c.numbers);
        EXPECT_EQ(rotations, c.rotations);
    }
}

// Items are titled "page N", so substr(5) skips "page ", and each /Dest starts with its page
// object, matched to output pages by object and generation number.
TEST_F(PdfPagesTest, OutlineItemsFollowTheirPages) {
    for (const auto& mode : {"reorder", "delete"}) {
        SCOPED_TRACE(mode);
        const ConvertResult result = run({{"mode", mode}, {"pages", "4,2"}});
        QPDF pdf;
        pdf.processFile(result.outputs[0].c_str());
        const std::vector<PageSeen> pages = read_pages(pdf);
        const std::vector<QPDFObjectHandle> objects = pdf.getAllPages();
        int followed = 0;
        for (QPDFObjectHandle item = pdf.getRoot().getKey("/Outlines").getKey("/First");
             item.isDictionary(); item = item.getKey("/Next")) {
            const int number = std::stoi(item.getKey("/Title").getUTF8Value().substr(5));
            QPDFObjectHandle target = item.getKey("/Dest").getArrayItem(0);
            // After pages 4 and 2 are deleted, their items' targets are no longer dictionaries;
            // the other 3 must still point at their own pages, while reorder keeps all 5.
            if (!target.isDictionary()) continue;  // its page was deleted
            ++followed;
            for (std::size_t k = 0; k < objects.size(); ++k) {
                if (objects[k].getObjGen() == target.getObjGen()) {
                    EXPECT_EQ(pages[k].number, number);
                }
            }
        }
        EXPECT_EQ(followed, std::string(mode) == "reorder" ? 5 : 3);
    }
}

TEST_F(PdfPagesTest, RefusesPageListsThatDoNotFit) {
    struct Case {
        nlohmann::json options;
        const char* error;
    };
    // Deleting every page, page 0, a page or range past 5, a backward range, a non-number, a
    // repeated page in a reorder, and a list with no page all throw, and the messages are compared
    // whole.
    const std::vector<Case> cases = {
        {{{"mode", "delete"}, {"pages", "1-"}}, "不能删除全部页面"},
        {{{"mode", "delete"}, {"pages", "0"}}, "页码超出范围：0（共 5 页）"},
        {{{"mode", "extract"}, {"pages", "2,6"}}, "页码超出范围：6（共 5 页）"},
        {{{"mode", "extract"}, {"pages", "4-9"}}, "页码超出范围：4-9（共 5 页）"},
        {{{"mode", "extract"}, {"pages", "3-2"}}, "页码范围无效：3-2"},
        {{{"pages", "two"}}, "页码无效：two"},
        {{{"mode", "reorder"}, {"pages", "1,2,1"}}, "第 1 页重复出现"},
        {{{"mode", "extract"}, {"pages", " , "}}, "请填写页码"},
        {{{"mode", "reorder"}}, "请填写页码"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.dump());
        try {
            run(c.options);
            ADD_FAILURE() << "no error";
        } catch (const ConversionError& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
    }
    // Every refusal above happens before the output directory is made.
    EXPECT_FALSE(fs::exists(dir / "out"));

    // A document without pages.
    testing::PdfBuilder empty;
    const int pages = empty.add("<< /Type /Pages /Kids [] /Count 0 >>");
    const fs::path none = dir / "none.pdf";
    testing::write_file(none, empty.build(empty.add("<< /Type /Catalog /Pages " +
                                                    std::to_string(pages) + " 0 R >>")));
    // The no-pages check comes first: page 1 is out of range here too, yet the message is the
    // no-pages one.
    for (const char* mode : {"rotate", "delete"}) {
        try {
            run({{"mode", mode}, {"pages", "1"}}, none);
            ADD_FAILURE() << mode;
        } catch (const ConversionError& error) {
            EXPECT_STREQ(error.what(), "PDF 没有页面");
        }
    }
}

}  // namespace
}  // namespace kestrova
