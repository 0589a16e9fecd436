#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "core/common/conversion_error.hpp"
#include "core/page_text/primary_extractor.hpp"
#include "split_fixtures.hpp"
#include "support/pdf_text_fixtures.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using split_fixtures::page_texts;
using split_fixtures::run_split;
using split_fixtures::texts_of;
using testing::TempDir;

// report.pdf: six text pages, page 3 without text.
class PdfSplitTest : public ::testing::Test {
  protected:
    void SetUp() override { testing::write_file(input, split_fixtures::numbered_pdf(6, {3})); }

    std::string output(const std::string& name) const { return (out / name).string(); }

    TempDir dir;
    const std::string input = (dir / "report.pdf").string();
    const fs::path out = dir / "out" / "nested";
};

TEST_F(PdfSplitTest, EveryTwoPagesLeavesOutTheBlankPageWithExactProgress) {
    const auto run = run_split({input}, out, {{"mode", "every"}, {"every_n", 2}});
    ASSERT_TRUE(run.answer.ok()) << run.answer.error;

    const std::string log = "拆分完成，共生成 3 个文件（已自动跳过 1 页空白页）";
    const std::vector<std::string> parts{output("report_part1.pdf"), output("report_part2.pdf"),
                                         output("report_part3.pdf")};
    EXPECT_EQ(run.answer.result->outputs, parts);
    EXPECT_EQ(run.answer.result->log, log);
    EXPECT_EQ(run.events, (std::vector<std::string>{
                              "0|running|开始转换：pdfsplit", "100|running|已生成 " + parts[0],
                              "33|running|已拆分第 1 部分", "100|running|已生成 " + parts[1],
                              "66|running|已拆分第 2 部分", "100|running|已生成 " + parts[2],
                              "100|running|已拆分第 3 部分", "100|done|" + log}));

    const std::vector<int> expected[] = {{1, 2}, {4, 5}, {6}};
    for (std::size_t k = 0; k < parts.size(); ++k) {
        EXPECT_EQ(page_texts(parts[k]), texts_of(expected[k])) << parts[k];
        EXPECT_TRUE(testing::qpdf_check_ok(parts[k])) << parts[k];
    }
}

TEST_F(PdfSplitTest, SingleModeNamesEachFileAfterItsSourcePage) {
    const auto run = run_split({input}, out, {{"mode", "single"}});
    ASSERT_TRUE(run.answer.ok()) << run.answer.error;

    std::vector<std::string> expected_events{"0|running|开始转换：pdfsplit"};
    std::vector<std::string> files;
    const int pages[] = {1, 2, 4, 5, 6};
    const char* percents[] = {"20", "40", "60", "80", "100"};
    for (int i = 0; i < 5; ++i) {
        files.push_back(output("report_p" + std::to_string(pages[i]) + ".pdf"));
        expected_events.push_back("100|running|已生成 " + files.back());
        expected_events.push_back(std::string(percents[i]) + "|running|导出第 " +
                                  std::to_string(i + 1) + "/5 页");
    }
    const std::string log = "拆分完成，共生成 5 个文件（已自动跳过 1 页空白页）";
    expected_events.push_back("100|done|" + log);

    EXPECT_EQ(run.answer.result->outputs, files);
    EXPECT_EQ(run.answer.result->log, log);
    EXPECT_EQ(run.events, expected_events);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(page_texts(files[i]), texts_of({pages[i]})) << files[i];
        EXPECT_TRUE(testing::qpdf_check_ok(files[i])) << files[i];
    }
}

TEST_F(PdfSplitTest, EveryNBecomesAWholeNumberOfAtLeastOne) {
    struct Case {
        const char* label;
        std::optional<nlohmann::json> every_n;
        std::vector<std::vector<int>> parts;
    };
    const std::vector<std::vector<int>> one_each{{1}, {2}, {4}, {5}, {6}};
    const Case cases[] = {
        {"absent", std::nullopt, one_each},
        {"0", 0, one_each},
        {"0.5", 0.5, one_each},
        {"-3", -3, one_each},
        {"string", "3", one_each},  // a string is not a number
        {"null", nullptr, one_each},
        {"2.9", 2.9, {{1, 2}, {4, 5}, {6}}},
        {"4", 4, {{1, 2, 4, 5}, {6}}},
        {"5", 5, {{1, 2, 4, 5, 6}}},
        {"1e300", 1e300, {{1, 2, 4, 5, 6}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path case_out = dir / ("case" + std::to_string(++n));
        std::unordered_map<std::string, nlohmann::json> options{{"mode", "every"}};
        if (c.every_n) options["every_n"] = *c.every_n;
        const auto run = run_split({input}, case_out, options);
        ASSERT_TRUE(run.answer.ok()) << c.label << ": " << run.answer.error;
        ASSERT_EQ(run.answer.result->outputs.size(), c.parts.size()) << c.label;
        for (std::size_t k = 0; k < c.parts.size(); ++k) {
            EXPECT_EQ(run.answer.result->outputs[k],
                      (case_out / ("report_part" + std::to_string(k + 1) + ".pdf")).string());
            EXPECT_EQ(page_texts(run.answer.result->outputs[k]), texts_of(c.parts[k])) << c.label;
        }
    }
}

TEST_F(PdfSplitTest, UnknownModeSplitsEveryPage) {
    const std::pair<const char*, nlohmann::json> modes[] = {
        {"capitals", "SINGLE"}, {"other text", "pages"}, {"number", 2}, {"absent", nullptr}};
    int n = 0;
    for (const auto& [label, mode] : modes) {
        const fs::path case_out = dir / ("mode" + std::to_string(++n));
        std::unordered_map<std::string, nlohmann::json> options;
        if (!mode.is_null()) options["mode"] = mode;
        const auto run = run_split({input}, case_out, options);
        ASSERT_TRUE(run.answer.ok()) << label << ": " << run.answer.error;
        ASSERT_EQ(run.answer.result->outputs.size(), 5u) << label;
        EXPECT_EQ(run.answer.result->outputs.back(), (case_out / "report_part5.pdf").string());
    }
}

TEST_F(PdfSplitTest, RangeModeWritesTheTextPagesOfTheRange) {
    struct Case {
        std::string pages;
        std::vector<int> kept;
    };
    // The skipped-pages note counts the blank page even when it lies outside the range.
    const Case cases[] = {{"2-999", {2, 4, 5, 6}}, {" 6, 1-2 ,6", {1, 2, 6}}, {"4-5", {4, 5}}};
    const std::string log = "拆分完成，共生成 1 个文件（已自动跳过 1 页空白页）";
    for (const Case& c : cases) {
        const auto run = run_split({input}, out, {{"mode", "range"}, {"pages", c.pages}});
        ASSERT_TRUE(run.answer.ok()) << c.pages << ": " << run.answer.error;
        const std::string file = output("report_range.pdf");
        EXPECT_EQ(run.answer.result->outputs, std::vector<std::string>{file});
        EXPECT_EQ(run.answer.result->log, log);
        EXPECT_EQ(run.events,
                  (std::vector<std::string>{"0|running|开始转换：pdfsplit",
                                            "100|running|已生成 " + file, "100|done|" + log}));
        EXPECT_EQ(page_texts(file), texts_of(c.kept)) << c.pages;
        EXPECT_TRUE(testing::qpdf_check_ok(file));
    }
}

TEST_F(PdfSplitTest, RangeModeFailsWithoutWritingAFile) {
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, "未解析到有效页码"}, {"5-3", "未解析到有效页码"},
        {"0", "未解析到有效页码"},          {"3", "指定范围内所有页面均为空白"},
        {"1，3", "页码无效：1，3"},         {"a-3", "页码范围无效：a-3"},
        {"-3", "页码范围无效：-3"},
    };
    for (const auto& [pages, error] : cases) {
        std::unordered_map<std::string, nlohmann::json> options{{"mode", "range"}};
        if (pages) options["pages"] = *pages;
        const auto run = run_split({input}, out, options);
        EXPECT_EQ(run.answer.error, error) << pages.value_or("(absent)");
        EXPECT_EQ(run.events.back(), "0|error|" + error);
    }
    EXPECT_FALSE(fs::exists(out / "report_range.pdf"));
}

TEST(PdfSplitErrorsTest, FailuresBeforeAnyOutput) {
    TempDir dir;
    const std::string all_blank = (dir / "blank.pdf").string();
    testing::write_file(all_blank, split_fixtures::numbered_pdf(3, {1, 2, 3}));
    const std::string no_pages = (dir / "empty.pdf").string();
    testing::write_file(no_pages, testing::make_text_pdf({}));
    const std::string missing = (dir / "missing.pdf").string();

    struct Case {
        std::vector<std::string> inputs;
        std::string error;
    };
    const Case cases[] = {
        {{}, "未提供输入文件"},
        {{missing}, "文件不存在：" + missing},
        {{no_pages}, "PDF 没有可拆分的页面"},
        {{all_blank}, "PDF 中所有页面均为空白，无可拆分内容"},
    };
    const fs::path out = dir / "out";
    for (const Case& c : cases) {
        const auto run = run_split(c.inputs, out, {{"mode", "single"}});
        EXPECT_EQ(run.answer.error, c.error);
        EXPECT_EQ(run.events.back(), "0|error|" + c.error);
        EXPECT_FALSE(fs::exists(out)) << c.error;  // not even the output folder
    }
}

TEST(PdfSplitErrorsTest, UnreadableInputsFailWithTheReadersDescription) {
    TempDir dir;
    const std::string garbage = (dir / "garbage.pdf").string();
    testing::write_file(garbage, "this is not a PDF at all");
    const std::string folder = (dir / "folder.pdf").string();
    fs::create_directory(folder);
    const fs::path out = dir / "out";
    for (const std::string& input : {garbage, folder}) {
        const auto run = run_split({input}, out);
        EXPECT_FALSE(run.answer.ok()) << input;
        EXPECT_FALSE(run.answer.error.empty()) << input;
        EXPECT_FALSE(fs::exists(out)) << input;
    }
    EXPECT_EQ(run_split({folder}, out).answer.error,
              std::error_code(EISDIR, std::generic_category()).message());
}

TEST(PdfSplitErrorsTest, OutputFailuresPassTheSystemDescription) {
    TempDir dir;
    const std::string input = (dir / "doc.pdf").string();
    testing::write_file(input, split_fixtures::numbered_pdf(3));

    // The output folder cannot be made below a regular file.
    const fs::path blocked = dir / "file" / "sub";
    testing::write_file(dir / "file", "x");
    std::error_code expected;
    fs::create_directories(blocked, expected);
    ASSERT_TRUE(expected);
    EXPECT_EQ(run_split({input}, blocked).answer.error, expected.message());

    // The second part cannot be written: a folder holds its name. The first stays on disk.
    const fs::path out = dir / "out";
    fs::create_directories(out / "doc_part2.pdf");
    const auto run = run_split({input}, out);
    EXPECT_EQ(run.answer.error, std::error_code(EISDIR, std::generic_category()).message());
    EXPECT_EQ(page_texts(out / "doc_part1.pdf"), texts_of({1}));
    EXPECT_FALSE(fs::exists(out / "doc_part3.pdf"));
}

// Pages 1 and 3 carry text, page 2 none, in documents the primary reader cannot take.
std::string form_tree_too_large() {
    // A form field tree that doubles at each of 60 levels: the primary reader gives up on it.
    testing::PdfBuilder pdf;
    const int font = testing::add_simple_font(pdf, "Helvetica", "/WinAnsiEncoding");
    int below = pdf.add("<< /T (leaf) /FT /Tx >>");
    for (int level = 0; level < 60; ++level) {
        const std::string kid = std::to_string(below) + " 0 R";
        below = pdf.add("<< /Kids [" + kid + " " + kid + "] >>");
    }
    const int form = pdf.add("<< /Fields [" + std::to_string(below) + " 0 R] >>");
    std::string bytes = testing::build_content_pdf(
        pdf, {{"BT /F1 12 Tf 72 700 Td (text of page 1) Tj ET", {{"F1", font}}},
              {"", {}},
              {"BT /F1 12 Tf 72 700 Td (text of page 3) Tj ET", {{"F1", font}}}});
    const std::string catalog = "<< /Type /Catalog /Pages ";
    bytes.replace(bytes.find(catalog), catalog.size(),
                  "<< /Type /Catalog /AcroForm " + std::to_string(form) + " 0 R /Pages ");
    return bytes;
}

std::string direct_page_objects() {
    // Pages written inside the page tree's /Kids rather than as objects of their own.
    testing::PdfBuilder pdf;
    const int tree = pdf.reserve();
    const int font = testing::add_simple_font(pdf, "Helvetica", "/WinAnsiEncoding");
    std::string kids;
    for (const char* text : {"text of page 1", "", "text of page 3"}) {
        const std::string content =
            *text ? "BT /F1 12 Tf 72 700 Td " + testing::pdf_literal(text) + " Tj ET" : "";
        const int stream = pdf.add_stream("", content);
        kids += "<< /Type /Page /Parent " + std::to_string(tree) +
                " 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 " + std::to_string(font) +
                " 0 R >> >> /Contents " + std::to_string(stream) + " 0 R >> ";
    }
    pdf.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count 3 >>");
    return pdf.build(pdf.add("<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R >>"));
}

TEST(PdfSplitBlankPagesTest, DocumentsThePrimaryReaderRefusesAreJudgedByTheirObjects) {
    const std::pair<const char*, std::string> cases[] = {
        {"form", form_tree_too_large()},
        {"direct", direct_page_objects()},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        TempDir dir;
        const std::string input = (dir / (std::string(name) + ".pdf")).string();
        testing::write_file(input, bytes);
        // The primary reader finds no text here (or refuses the whole document).
        std::vector<bool> primary;
        try {
            primary = primary_page_blank_flags(input);
        } catch (const ConversionError&) {
        }
        ASSERT_EQ(std::count(primary.begin(), primary.end(), false), 0);

        const auto run = run_split({input}, dir / "out", {{"mode", "single"}});
        ASSERT_TRUE(run.answer.ok()) << run.answer.error;
        EXPECT_EQ(run.answer.result->log, "拆分完成，共生成 2 个文件（已自动跳过 1 页空白页）");
        EXPECT_EQ(page_texts(dir / "out" / (std::string(name) + "_p3.pdf")), texts_of({3}));
    }
}

TEST(PdfSplitNamingTest, StemComesFromTheInputOrFallsBack) {
    TempDir dir;
    const std::pair<std::string, std::string> cases[] = {
        {"notes", "notes_part1.pdf"},
        {"archive.v2.pdf", "archive.v2_part1.pdf"},
        {"\xff\xfe.pdf", "split_part1.pdf"},  // not valid Unicode
    };
    int n = 0;
    for (const auto& [name, first_output] : cases) {
        const std::string input = (dir / name).string();
        testing::write_file(input, split_fixtures::numbered_pdf(1));
        const fs::path out = dir / ("out" + std::to_string(++n));
        const auto run = run_split({input}, out);
        ASSERT_TRUE(run.answer.ok()) << run.answer.error;
        EXPECT_EQ(run.answer.result->outputs,
                  std::vector<std::string>{(out / first_output).string()});
        EXPECT_EQ(run.answer.result->log, "拆分完成，共生成 1 个文件");
    }
}

// Blank means no text from the primary extractor: text drawn by a form XObject counts, a page
// of white space does not.
TEST(PdfSplitBlankPagesTest, FollowTheTextExtractor) {
    testing::PdfBuilder pdf;
    const int catalog = pdf.reserve();
    const int pages = pdf.reserve();
    const int font = pdf.add(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
        "/Encoding /WinAnsiEncoding >>");
    const std::string font_resources = "<< /Font << /F1 " + std::to_string(font) + " 0 R >> >>";
    const int form = pdf.add_stream(
        "/Type /XObject /Subtype /Form /BBox [0 0 595 842] /Resources " + font_resources,
        "BT /F1 12 Tf 72 700 Td (drawn by a form) Tj ET");
    const auto page = [&](const std::string& resources, const std::string& content) {
        const int stream = pdf.add_stream("", content);
        return pdf.add("<< /Type /Page /Parent " + std::to_string(pages) +
                       " 0 R /MediaBox [0 0 595 842] /Resources " + resources + " /Contents " +
                       std::to_string(stream) + " 0 R >>");
    };
    const int kids[] = {
        page("<< /XObject << /X1 " + std::to_string(form) + " 0 R >> >>", "/X1 Do"),
        page(font_resources, "BT /F1 12 Tf 72 700 Td (   ) Tj ET"),
        page(font_resources, "BT /F1 12 Tf 72 700 Td (\xa0\xa0) Tj ET"),  // no-break spaces
        page(font_resources, "BT /F1 12 Tf 72 700 Td (plain text) Tj ET"),
    };
    std::string kid_list;
    for (const int kid : kids) kid_list += std::to_string(kid) + " 0 R ";
    pdf.set(pages, "<< /Type /Pages /Kids [" + kid_list + "] /Count 4 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");

    TempDir dir;
    const std::string input = (dir / "mixed.pdf").string();
    testing::write_file(input, pdf.build(catalog));
    const auto run = run_split({input}, dir / "out", {{"mode", "single"}});
    ASSERT_TRUE(run.answer.ok()) << run.answer.error;
    EXPECT_EQ(run.answer.result->outputs,
              (std::vector<std::string>{(dir / "out/mixed_p1.pdf").string(),
                                        (dir / "out/mixed_p4.pdf").string()}));
    EXPECT_EQ(run.answer.result->log, "拆分完成，共生成 2 个文件（已自动跳过 2 页空白页）");
    EXPECT_EQ(page_texts(dir / "out/mixed_p1.pdf"), std::vector<std::string>{"drawn by a form"});
}

}  // namespace
}  // namespace kestrova
