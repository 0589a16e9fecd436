#include "core/split_merge/pdfmerge.hpp"

#include <gtest/gtest.h>

#include <qpdf/QPDFPageDocumentHelper.hh>

#include "core/common/qpdf_io.hpp"
#include "service/dispatcher.hpp"
#include "support/pdf_builder.hpp"
#include "support/process.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::vector<testing::TextPage> pages(const std::string& tag, int count) {
    std::vector<testing::TextPage> result;
    for (int i = 1; i <= count; ++i) result.push_back({{tag + " page " + std::to_string(i)}});
    return result;
}

struct MergeRun {
    ConvertAnswer answer;
    std::vector<std::string> events;  // "progress|status|message"
};

MergeRun merge(const std::vector<std::string>& inputs, const fs::path& out_dir,
               std::optional<std::string> name = std::nullopt) {
    MergeRun run;
    ConvertRequest request{"pdfmerge", inputs, out_dir.string(), std::move(name), {}};
    run.answer = run_conversion(request, [&](const ProgressEvent& e) {
        run.events.push_back(std::to_string(e.progress) + "|" + e.status + "|" + e.message);
    });
    return run;
}

TEST(PdfMergeTest, JoinsPagesInInputOrderWithExactProgress) {
    TempDir dir;
    testing::write_file(dir / "a.pdf",
                        testing::make_text_pdf(pages("alpha", 2), {.title = "Base"}));
    testing::write_file(dir / "b.pdf",
                        testing::make_text_pdf(pages("beta", 3), {.title = "Other"}));
    testing::write_file(dir / "c.pdf", testing::make_text_pdf(pages("gamma", 1)));
    const fs::path out = dir / "out/nested";
    const auto run =
        merge({(dir / "a.pdf").string(), (dir / "b.pdf").string(), (dir / "c.pdf").string()}, out,
              "ignored-name");

    ASSERT_TRUE(run.answer.ok()) << run.answer.error;
    const std::string merged = (out / "merged.pdf").string();
    EXPECT_EQ(run.answer.result->outputs, std::vector<std::string>{merged});
    EXPECT_EQ(run.answer.result->log, "合并完成：3 个文件 → 6 页");
    EXPECT_EQ(run.events,
              (std::vector<std::string>{
                  "0|running|开始转换：pdfmerge", "10|running|已加载第 1 / 3 个文件",
                  "66|running|已合并第 2 / 3 个文件", "100|running|已合并第 3 / 3 个文件",
                  "100|running|已生成 " + merged, "100|done|合并完成：3 个文件 → 6 页"}));

    EXPECT_TRUE(testing::qpdf_check_ok(merged));
    const std::string expected[] = {"alpha page 1", "alpha page 2", "beta page 1",
                                    "beta page 2",  "beta page 3",  "gamma page 1"};
    for (int page = 1; page <= 6; ++page) {
        EXPECT_NE(testing::pdftotext(merged, page).find(expected[page - 1]), std::string::npos)
            << page;
    }
    // The first document's information dictionary becomes the result's.
    auto pdf = load_pdf(merged);
    EXPECT_EQ(pdf->getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Base");
}

TEST(PdfMergeTest, ForeignPagesKeepInheritedAttributes) {
    TempDir dir;
    testing::write_file(dir / "a.pdf", testing::make_text_pdf(pages("a", 1)));
    testing::write_file(
        dir / "b.pdf",
        testing::make_text_pdf(pages("b", 2), {.title = "", .inherit_from_pages_node = true}));
    const auto run = merge({(dir / "a.pdf").string(), (dir / "b.pdf").string()}, dir / "out");
    ASSERT_TRUE(run.answer.ok()) << run.answer.error;

    auto pdf = load_pdf((dir / "out/merged.pdf").string());
    auto all = QPDFPageDocumentHelper(*pdf).getAllPages();
    ASSERT_EQ(all.size(), 3u);
    for (std::size_t i = 1; i < all.size(); ++i) {
        EXPECT_EQ(all[i].getAttribute("/Rotate", false).getIntValue(), 90);
        EXPECT_TRUE(all[i].getAttribute("/Resources", false).isDictionary());
        EXPECT_TRUE(all[i].getAttribute("/MediaBox", false).isArray());
    }
    EXPECT_NE(testing::pdftotext((dir / "out/merged.pdf").string(), 3).find("b page 2"),
              std::string::npos);
}

TEST(PdfMergeTest, SameFileTwiceDoublesItsPagesAndOverwritesOldOutput) {
    TempDir dir;
    testing::write_file(dir / "a.pdf", testing::make_text_pdf(pages("a", 2)));
    fs::create_directories(dir / "out");
    testing::write_file(dir / "out/merged.pdf", "old content");
    const auto run = merge({(dir / "a.pdf").string(), (dir / "a.pdf").string()}, dir / "out");
    ASSERT_TRUE(run.answer.ok()) << run.answer.error;
    EXPECT_EQ(run.answer.result->log, "合并完成：2 个文件 → 4 页");
    EXPECT_EQ(testing::pdf_page_count((dir / "out/merged.pdf").string()), 4);
}

TEST(PdfMergeTest, FailuresAnswerWithTheirMessages) {
    TempDir dir;
    testing::write_file(dir / "a.pdf", testing::make_text_pdf(pages("a", 1)));
    testing::write_file(dir / "junk.pdf", "this is not a PDF");
    const std::string a = (dir / "a.pdf").string();
    const std::string missing = (dir / "missing.pdf").string();

    // One input: nothing is created, not even the folder.
    auto run = merge({a}, dir / "one");
    EXPECT_EQ(run.answer.error, "PDF 合并至少需要 2 个文件");
    EXPECT_FALSE(fs::exists(dir / "one"));

    // A missing second input fails after the first file was loaded; no output is written.
    run = merge({a, missing, a}, dir / "two");
    EXPECT_EQ(run.answer.error, "文件不存在：" + missing);
    EXPECT_EQ(run.events.size(), 3u);
    EXPECT_EQ(run.events[1], "10|running|已加载第 1 / 3 个文件");
    EXPECT_FALSE(fs::exists(dir / "two/merged.pdf"));

    // An unreadable input fails with the reader's own description.
    run = merge({a, (dir / "junk.pdf").string()}, dir / "three");
    EXPECT_FALSE(run.answer.ok());
    EXPECT_FALSE(run.answer.error.empty());
    EXPECT_FALSE(fs::exists(dir / "three/merged.pdf"));

    // An output folder that cannot be created gives the OS description alone.
    run = merge({a, a}, dir / "a.pdf/sub");
    EXPECT_EQ(run.answer.error, std::make_error_code(std::errc::not_a_directory).message());
}

TEST(PdfMergeTest, AnInputNamedLikeTheOutputKeepsItsPages) {
    TempDir dir;
    fs::create_directories(dir / "out");
    // Big enough that the reader cannot have taken it all in before the output is written.
    std::vector<testing::TextPage> many;
    for (int i = 1; i <= 60; ++i) {
        many.push_back({{"earlier merge page " + std::to_string(i), std::string(400, 'x')}});
    }
    testing::write_file(dir / "out/merged.pdf", testing::make_text_pdf(many));
    testing::write_file(dir / "b.pdf", testing::make_text_pdf(pages("beta", 1)));
    const auto run =
        merge({(dir / "out/merged.pdf").string(), (dir / "b.pdf").string()}, dir / "out");
    ASSERT_TRUE(run.answer.ok()) << run.answer.error;
    const std::string merged = (dir / "out/merged.pdf").string();
    EXPECT_TRUE(testing::qpdf_check_ok(merged));
    EXPECT_NE(testing::pdftotext(merged, 1).find("earlier merge page 1"), std::string::npos);
    EXPECT_NE(testing::pdftotext(merged, 60).find("earlier merge page 60"), std::string::npos);
    EXPECT_NE(testing::pdftotext(merged, 61).find("beta page 1"), std::string::npos);
}

TEST(PdfMergeTest, ABaseWithoutAUsablePageTreeFailsAndWritesNothing) {
    const auto with_catalog = [](const std::string& pages_entry) {
        testing::PdfBuilder pdf;
        const int page = pdf.reserve();
        const int tree =
            pdf.add("<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
        pdf.set(page, "<< /Type /Page /Parent " + std::to_string(tree) +
                          " 0 R /MediaBox [0 0 200 200] >>");
        std::string entry = pages_entry;
        if (const auto at = entry.find("TREE"); at != std::string::npos) {
            entry.replace(at, 4, std::to_string(tree) + " 0 R");
        }
        if (const auto at = entry.find("PAGE"); at != std::string::npos) {
            entry.replace(at, 4, std::to_string(page) + " 0 R");
        }
        return pdf.build(pdf.add("<< /Type /Catalog " + entry + " >>"));
    };
    const std::vector<std::string> cases = {
        "",                                                 // no /Pages
        "/Pages 7",                                         // not a dictionary
        "/Pages [TREE]",                                    // not a dictionary either
        "/Pages << /Type /Pages /Kids [PAGE] /Count 1 >>",  // a direct object
    };
    TempDir dir;
    testing::write_file(dir / "b.pdf", testing::make_text_pdf(pages("beta", 2)));
    for (const std::string& entry : cases) {
        SCOPED_TRACE(entry);
        const fs::path base = dir / "base.pdf";
        testing::write_file(base, with_catalog(entry));
        const auto run = merge({base.string(), (dir / "b.pdf").string()}, dir / "out");
        EXPECT_FALSE(run.answer.ok());
        EXPECT_TRUE(run.answer.error.starts_with(base.string())) << run.answer.error;
        EXPECT_FALSE(fs::exists(dir / "out/merged.pdf"));
    }
}

// Three pages whose first links forward to the third and whose third links back to the first.
std::string linked_pdf() {
    testing::PdfBuilder pdf;
    const int tree = pdf.reserve();
    const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    int page[3];
    for (int& p : page) p = pdf.reserve();
    const auto ref = [](int number) { return std::to_string(number) + " 0 R"; };
    const int forward = pdf.add("<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /Dest [" +
                                ref(page[2]) + " /Fit] >>");
    const int back =
        pdf.add("<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /A << /S /GoTo /D [" +
                ref(page[0]) + " /XYZ 0 200 0] >> >>");
    const std::string annots[3] = {"/Annots [" + ref(forward) + "]", "",
                                   "/Annots [" + ref(back) + "]"};
    for (int i = 0; i < 3; ++i) {
        const int content = pdf.add_stream(
            "", "BT /F1 12 Tf 20 100 Td (linked page " + std::to_string(i + 1) + ") Tj ET");
        pdf.set(page[i], "<< /Type /Page /Parent " + ref(tree) +
                             " /MediaBox [0 0 200 200] /Resources << /Font << /F1 " + ref(font) +
                             " >> >> /Contents " + ref(content) + " " + annots[i] + " >>");
    }
    pdf.set(tree, "<< /Type /Pages /Kids [" + ref(page[0]) + " " + ref(page[1]) + " " +
                      ref(page[2]) + "] /Count 3 >>");
    return pdf.build(pdf.add("<< /Type /Catalog /Pages " + ref(tree) + " >>"));
}

// The page number (from 1) a page's first link leads to, or 0 when it leads nowhere.
int link_target(const std::vector<QPDFObjectHandle>& pages, std::size_t index) {
    QPDFObjectHandle page = pages[index];
    QPDFObjectHandle annot = page.getKey("/Annots").getArrayItem(0);
    QPDFObjectHandle dest =
        annot.hasKey("/Dest") ? annot.getKey("/Dest") : annot.getKey("/A").getKey("/D");
    const QPDFObjectHandle target = dest.getArrayItem(0);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (target.isIndirect() && pages[i].getObjGen() == target.getObjGen()) {
            return static_cast<int>(i + 1);
        }
    }
    return 0;
}

TEST(PdfMergeTest, LinksBetweenPagesOfALaterInputStillLeadToTheirPages) {
    TempDir dir;
    testing::write_file(dir / "a.pdf", testing::make_text_pdf(pages("alpha", 1)));
    testing::write_file(dir / "linked.pdf", linked_pdf());
    const std::string linked = (dir / "linked.pdf").string();
    const auto run = merge({(dir / "a.pdf").string(), linked, linked}, dir / "out");
    ASSERT_TRUE(run.answer.ok()) << run.answer.error;

    const auto merged = load_pdf((dir / "out/merged.pdf").string());
    const std::vector<QPDFObjectHandle> all = merged->getAllPages();
    ASSERT_EQ(all.size(), 7u);
    struct Case {
        std::size_t page;  // index in the merged file
        int target;        // page number it must lead to
    };
    for (const Case& c : {Case{1, 4}, Case{3, 2}, Case{4, 7}, Case{6, 5}}) {
        EXPECT_EQ(link_target(all, c.page), c.target) << "page " << c.page + 1;
    }
}

// The window's name field reaches the merge as the option output_name; outputName stays unread.
TEST(PdfMergeTest, TheOutputNameOptionNamesTheMergedFile) {
    TempDir dir;
    testing::write_file(dir / "a.pdf", testing::make_text_pdf(pages("a", 1)));
    testing::write_file(dir / "b.pdf", testing::make_text_pdf(pages("b", 1)));
    const std::vector<std::string> inputs = {(dir / "a.pdf").string(), (dir / "b.pdf").string()};
    const struct {
        std::string option;
        std::string file;
    } cases[] = {
        {"book", "book.pdf"},       {"  年度 报告.final.pdf ", "年度 报告.final.pdf"},
        {"sub/inner", "inner.pdf"}, {".hidden", ".hidden.pdf"},
        {"   ", "merged.pdf"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        const fs::path out = dir / ("out" + std::to_string(++index));
        ConvertRequest request{"pdfmerge", inputs, out.string(), "ignored-name", {}};
        request.options["output_name"] = c.option;
        const ConvertAnswer answer = run_conversion(request, [](const ProgressEvent&) {});
        ASSERT_TRUE(answer.ok()) << answer.error;
        EXPECT_EQ(answer.result->outputs, std::vector<std::string>{(out / c.file).string()});
        EXPECT_EQ(testing::pdf_page_count((out / c.file).string()), 2);
    }
}

}  // namespace
}  // namespace kestrova
