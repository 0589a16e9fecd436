// Watermarks and page numbers: the words a reader finds on each page, where they are drawn on
// turned pages, that the page's own drawing stays, and the settings it refuses.
#include "core/page_tools/pdfstamp.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/common/conversion_error.hpp"
#include "support/page_fixtures.hpp"
#include "support/pdf_builder.hpp"
#include "support/pdftoppm_render.hpp"
#include "support/process.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::FixturePage;

// Runs pdftotext on one page only, since the -f and -l bounds are both that page, and sends the
// text to standard output, which is what comes back. The exit code is not looked at, so a failed
// run shows up as text that is missing.
std::string page_text(const fs::path& pdf, int page) {
    const auto done = testing::run_command(
        {"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page), pdf.string(), "-"});
    return done.output;
}

// Dark pixels in a band of rows (fractions of the height from the top), on a grey rendering.
int ink_in_rows(const testing::RenderedPage& page, double top, double bottom) {
    int ink = 0;
    // The band bounds are truncated toward zero. On a 400-row image, 0.9 to 1.0 covers rows 360
    // through 399, and 0.0 to 0.1 covers rows 0 through 39.
    for (int y = static_cast<int>(top * page.height); y < static_cast<int>(bottom * page.height);
         ++y) {
        for (int x = 0; x < page.width; ++x) {
            // The indexing assumes one byte per pixel. Any value below 128 counts as one dark
            // pixel, because the comparison adds 1 or 0.
            ink += static_cast<unsigned char>(page.samples[y * page.width + x]) < 128;
        }
    }
    return ink;
}

class PdfStampTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // make_page_pdf writes the three pages into this builder. Each page draws its own word, so
        // the tests can check that the stamp does not hide it.
        testing::PdfBuilder pdf;
        // The middle page is turned by the reader; the last one changes the graphics state
        // without restoring it.
        testing::write_file(
            input, testing::make_page_pdf(
                       pdf, {FixturePage{"BT /F1 12 Tf 72 400 Td (Alpha) Tj ET"},
                             FixturePage{"BT /F1 12 Tf 72 400 Td (Beta) Tj ET", {}, "/Rotate 90"},
                             FixturePage{"2 0 0 2 300 0 cm 1 0 0 rg BT /F1 12 Tf 10 200 Td "
                                         "(Gamma) Tj ET"}}));
    }

    // Each key of options is copied over the request's options, so a test names only the settings
    // it cares about. An empty file means the three-page fixture. Output goes to dir/out, and
    // progress events are dropped.
    ConvertResult run(const nlohmann::json& options, const fs::path& file = {}) {
        ConvertRequest request{"pdfstamp",
                               {(file.empty() ? input : file).string()},
                               (dir / "out").string(),
                               std::nullopt,
                               {}};
        for (const auto& [key, value] : options.items()) request.options[key] = value;
        return run_pdfstamp(request, "pdfstamp",
                            ProgressSink([](const ProgressEvent&) {}, "pdfstamp"));
    }

    testing::TempDir dir;
    fs::path input = dir / "three.pdf";
};

TEST_F(PdfStampTest, PageNumbersReadInTheChosenWordingAtTheChosenEdge) {
    if (!testing::have_chinese_face()) {
        GTEST_SKIP() << "no Chinese face is installed (fonts-noto-cjk or fonts-wqy-zenhei); "
                        "the Chinese text cannot be drawn";
    }
    // Only kind is given, so the format and the position are the tool's defaults. The output name
    // is the input's stem followed by _numbered.
    const ConvertResult bottom = run({{"kind", "numbers"}});
    ASSERT_EQ(fs::path(bottom.outputs.at(0)).filename(), "three_numbered.pdf");
    const std::vector<std::string> own = {"Alpha", "Beta", "Gamma"};
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        const std::string text = page_text(bottom.outputs[0], page);
        // With the default wording, each page carries its own number and the total of 3; page 2
        // must read 第2页/共3页.
        EXPECT_NE(text.find("第" + std::to_string(page) + "页/共3页"), std::string::npos) << text;
        EXPECT_NE(text.find(own[page - 1]), std::string::npos) << text;
        // Below the page's own text, on the page as shown (the turned one included).
        const auto shown =
            testing::render_with_pdftoppm(bottom.outputs[0], page, 36, dir.path(), true);
        // The rendering is taken as the page is shown, so on the turned page too the bottom tenth
        // must hold more than 5 dark pixels and the top tenth none.
        EXPECT_GT(ink_in_rows(shown, 0.9, 1.0), 5);
        EXPECT_EQ(ink_in_rows(shown, 0.0, 0.1), 0);
    }

    const ConvertResult top =
        run({{"kind", "numbers"}, {"number_format", "第 {n} 页"}, {"position", "top-right"}});
    // The format puts spaces around {n}, but the check looks for the characters run together.
    EXPECT_NE(page_text(top.outputs[0], 2).find("第2页"), std::string::npos);
    // Page 2 is the turned page. With top-right, ink must appear in the top tenth of the page as
    // displayed and none in the bottom tenth.
    const auto shown = testing::render_with_pdftoppm(top.outputs[0], 2, 72, dir.path(), true);
    EXPECT_GT(ink_in_rows(shown, 0.0, 0.1), 5);
    EXPECT_EQ(ink_in_rows(shown, 0.9, 1.0), 0);
}

TEST_F(PdfStampTest, WatermarkCrossesEveryPageInChineseAndLetsThePageShowThrough) {
    if (!testing::have_chinese_face()) {
        GTEST_SKIP() << "no Chinese face is installed (fonts-noto-cjk or fonts-wqy-zenhei); "
                        "the Chinese text cannot be drawn";
    }
    // Size 60 with the default angle, which is not level, so the extracted text is split up; the
    // level run below checks the full words instead.
    const ConvertResult result = run({{"text", "内部资料 Draft"}, {"font_size", 60}});
    // Laid level, the words read back whole.
    const ConvertResult level = run({{"text", "内部资料 Draft"}, {"angle", 0}});
    const std::string level_text = page_text(level.outputs.at(0), 2);
    EXPECT_NE(level_text.find("内部资料"), std::string::npos) << level_text;
    EXPECT_NE(level_text.find("Draft"), std::string::npos) << level_text;
    // Checked after both runs: the watermark output is named from the input's stem plus
    // _watermarked.
    ASSERT_EQ(fs::path(result.outputs.at(0)).filename(), "three_watermarked.pdf");
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE(page);
        // Across the page the reader finds the characters, though not in one line.
        const std::string text = page_text(result.outputs[0], page);
        // The tilted text need not come back as one string, so only single characters and short
        // fragments of both scripts are looked for.
        for (const char* part : {"内", "资", "D", "ft"}) {
            EXPECT_NE(text.find(part), std::string::npos) << text;
        }
        // Light grey across the middle of the page, nothing dark: it is see-through.
        const auto shown =
            testing::render_with_pdftoppm(result.outputs[0], page, 36, dir.path(), true);
        // Counts pixels in the middle fifth of the rows, from two fifths to three fifths of the
        // height, whose grey lies between 181 and 244: lighter than ink yet not white. More than
        // 50 such pixels on every page means a pale tint lies across it.
        int tinted = 0;
        for (int y = shown.height * 2 / 5; y < shown.height * 3 / 5; ++y) {
            for (int x = 0; x < shown.width; ++x) {
                const int v = static_cast<unsigned char>(shown.samples[y * shown.width + x]);
                tinted += v > 180 && v < 245;
            }
        }
        EXPECT_GT(tinted, 50);
    }
}

TEST_F(PdfStampTest, RefusesSettingsItCannotDraw) {
    // A PDF whose page tree has no kids and a count of 0. The catalog is added last so it can
    // refer to the page tree's object number, and build takes it as the root.
    testing::PdfBuilder empty;
    const int pages = empty.add("<< /Type /Pages /Kids [] /Count 0 >>");
    const fs::path none = dir / "none.pdf";
    testing::write_file(none, empty.build(empty.add("<< /Type /Catalog /Pages " +
                                                    std::to_string(pages) + " 0 R >>")));
    struct Case {
        nlohmann::json options;
        fs::path file;
        const char* error;
    };
    // Each case must throw a ConversionError with exactly this message: text of spaces only, an
    // empty number format, a font size outside 4–200, an angle outside -360–360, and a file with
    // no pages.
    const std::vector<Case> cases = {
        {{{"text", "  "}}, {}, "请填写水印文字"},
        {{{"kind", "numbers"}, {"number_format", ""}}, {}, "请填写页码格式"},
        {{{"text", "A"}, {"font_size", 1000}}, {}, "字号超出范围（4–200）"},
        {{{"text", "A"}, {"angle", 720}}, {}, "旋转角度超出范围（-360–360）"},
        {{{"text", "A"}}, none, "PDF 没有页面"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.dump());
        try {
            // Reaching the next line means nothing was thrown. An exception of any other type
            // escapes the loop and fails the test.
            run(c.options, c.file);
            ADD_FAILURE() << "no error";
        } catch (const ConversionError& error) {
            EXPECT_STREQ(error.what(), c.error);
        }
    }
    // After all five refusals the output folder must not exist, so every one of these settings is
    // rejected before anything is created there.
    EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace
}  // namespace kestrova
