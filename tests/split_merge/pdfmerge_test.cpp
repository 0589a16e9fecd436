#include <gtest/gtest.h>

#include <qpdf/QPDFPageDocumentHelper.hh>

#include "core/common/qpdf_io.hpp"
#include "core/split_merge/pdfmerge.hpp"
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
    testing::write_file(dir / "a.pdf", testing::make_text_pdf(pages("alpha", 2), {.title = "Base"}));
    testing::write_file(dir / "b.pdf", testing::make_text_pdf(pages("beta", 3), {.title = "Other"}));
    testing::write_file(dir / "c.pdf", testing::make_text_pdf(pages("gamma", 1)));
    const fs::path out = dir / "out/nested";
    const auto run = merge({(dir / "a.pdf").string(), (dir / "b.pdf").string(), (dir / "c.pdf").string()},
                           out, "ignored-name");

    ASSERT_TRUE(run.answer.ok()) << run.answer.error;
    const std::string merged = (out / "merged.pdf").string();
    EXPECT_EQ(run.answer.result->outputs, std::vector<std::string>{merged});
    EXPECT_EQ(run.answer.result->log, "合并完成：3 个文件 → 6 页");
    EXPECT_EQ(run.events, (std::vector<std::string>{
                              "0|running|开始转换：pdfmerge", "10|running|已加载第 1 / 3 个文件",
                              "66|running|已合并第 2 / 3 个文件", "100|running|已合并第 3 / 3 个文件",
                              "100|running|已生成 " + merged, "100|done|合并完成：3 个文件 → 6 页"}));

    EXPECT_TRUE(testing::qpdf_check_ok(merged));
    const std::string expected[] = {"alpha page 1", "alpha page 2", "beta page 1",
                                    "beta page 2",  "beta page 3",  "gamma page 1"};
    for (int page = 1; page <= 6; ++page) {
        EXPECT_NE(testing::pdftotext(merged, page).find(expected[page - 1]), std::string::npos) << page;
    }
    // The first document's information dictionary becomes the result's.
    auto pdf = load_pdf(merged);
    EXPECT_EQ(pdf->getTrailer().getKey("/Info").getKey("/Title").getUTF8Value(), "Base");
}

TEST(PdfMergeTest, ForeignPagesKeepInheritedAttributes) {
    TempDir dir;
    testing::write_file(dir / "a.pdf", testing::make_text_pdf(pages("a", 1)));
    testing::write_file(dir / "b.pdf",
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

}  // namespace
}  // namespace kestrova
