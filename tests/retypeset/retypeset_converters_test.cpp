/*
 * Runs each retypesetting converter that this build does not replace (pdf2scan without
 * rasterisation, pdf2ocr without recognition) through the same checks: text set again page by
 * page, progress steps, log text and error messages. kVariants carries each converter's function
 * and its expected font, suffix, progress message and log. The fixture builds requests for the
 * variant's feature and calls its function with a sink that records progress. When both features
 * are built in, the list is empty, and GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST keeps the
 * empty suite from being reported as an error.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/retypeset/pdf2ocr.hpp"
#include "core/retypeset/pdf2scan.hpp"
#include "placed_text.hpp"
#include "service/converter.hpp"
#include "support/error_text.hpp"
#include "support/pdf_builder.hpp"
#include "support/process.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using retypeset_testing::read_placed_text;

// Per converter: its feature name and function, the /BaseFont every placed text must use, the
// output file's suffix, the progress message at step 10, and the exact log.
struct Variant {
    const char* feature;
    ConverterFn run;
    const char* base_font;
    const char* suffix;
    const char* generating;
    const char* log;
};

// Lets gtest print a variant as its feature name in failure messages and test names.
void PrintTo(const Variant& variant, std::ostream* os) {
    *os << variant.feature;
}

// A build with rasterisation or recognition replaces that converter; its own tests cover it.
const std::vector<Variant> kVariants {
#if !KESTROVA_WITH_RASTER
    {"pdf2scan",
     &run_pdf2scan,
     "/Courier",
     "_scanned.pdf",
     "generating scanned PDF...",
     "PDF → Scanned PDF: 2 pages (Courier font, v1 simulated mode).\n"
     "真实栅格化需启用 pdfium feature: cmake -DKESTROVA_WITH_RASTER=ON"},
#endif
#if !KESTROVA_WITH_OCR
        {"pdf2ocr",
         &run_pdf2ocr,
         "/Helvetica",
         "_ocr.pdf",
         "generating searchable PDF...",
         "PDF → Searchable PDF: 2 pages, text is copyable and searchable.\n"
         "Image-only PDFs need OCR: cmake -DKESTROVA_WITH_OCR=ON"},
#endif
};

// numbered("Alpha ", 3) gives "Alpha 1", "Alpha 2", "Alpha 3".
std::vector<std::string> numbered(const std::string& prefix, int n) {
    std::vector<std::string> lines;
    for (int i = 1; i <= n; ++i) lines.push_back(prefix + std::to_string(i));
    return lines;
}

class RetypesetConverterTest : public ::testing::TestWithParam<Variant> {
  protected:
    ConvertRequest request_for(std::vector<std::string> inputs) const {
        ConvertRequest request;
        request.feature = GetParam().feature;
        request.input = std::move(inputs);
        request.outputDir = (dir / "out" / "nested").string();
        return request;
    }

    // Calls the variant's converter with its feature name and this fixture's sink.
    ConvertResult run(const ConvertRequest& request) {
        return GetParam().run(request, GetParam().feature, sink);
    }

    std::string error_of(const ConvertRequest& request) {
        return testing::error_text_of([&] { run(request); });
    }

    testing::TempDir dir;
    std::vector<ProgressEvent> events;
    ProgressSink sink{[this](const ProgressEvent& e) { events.push_back(e); }, "retypeset"};
};

TEST_P(RetypesetConverterTest, SetsEachPageTextAgain) {
    const Variant& v = GetParam();
    const fs::path input = dir / "report.pdf";
    testing::write_file(input, testing::make_text_pdf({testing::TextPage{numbered("Alpha ", 5)},
                                                       testing::TextPage{numbered("Beta ", 20)}}));
    const fs::path output = dir / "out" / "nested" / (std::string("report") + v.suffix);
    fs::create_directories(output.parent_path());
    testing::write_file(output, "stale output that must be replaced");

    // Only the first input is converted. The second, which does not exist, yields no output and no
    // error.
    const ConvertResult result = run(request_for({input.string(), (dir / "ignored.pdf").string()}));
    EXPECT_EQ(result.outputs, std::vector<std::string>{output.string()});
    EXPECT_EQ(result.log, v.log);

    std::vector<std::pair<int, std::string>> seen;
    for (const ProgressEvent& e : events) seen.emplace_back(e.progress, e.message);
    // Two source pages give steps at 5 and 10, then 50 and 100, one per page written.
    EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{{5, "extracting PDF text..."},
                                                              {10, v.generating},
                                                              {50, "writing page 1/2"},
                                                              {100, "writing page 2/2"}}));

    EXPECT_TRUE(testing::qpdf_check_ok(output.string()));
    const auto pages = read_placed_text(output.string());
    ASSERT_EQ(pages.size(), 3u);
    // The 5 Alpha lines fill page 1. The 20 Beta lines are split 16 and 4 over pages 2 and 3, so
    // "Beta 20" is the fourth line on page 3.
    const std::vector<std::size_t> counts{5, 16, 4};
    for (std::size_t p = 0; p < 3; ++p) {
        ASSERT_EQ(pages[p].size(), counts[p]);
        for (const auto& placed : pages[p]) EXPECT_EQ(placed.base_font, v.base_font);
    }
    EXPECT_EQ(pages[0][0].bytes, "Alpha 1");
    EXPECT_EQ(pages[2][3].bytes, "Beta 20");
    // The new document is searchable text, not an image.
    EXPECT_NE(testing::pdftotext(output.string(), 3).find("Beta 17"), std::string::npos);
}

TEST_P(RetypesetConverterTest, FailsWithTheStepsOwnMessage) {
    const Variant& v = GetParam();
    const fs::path blank = dir / "blank.pdf";
    // Two pages with no text at all.
    testing::write_file(blank, testing::make_text_pdf({testing::TextPage{}, testing::TextPage{}}));
    const fs::path text = dir / "text.pdf";
    testing::write_file(text, testing::make_text_pdf({testing::TextPage{{"hello"}}}));
    testing::write_file(dir / "blocker", "a file, not a folder");

    ConvertRequest blocked = request_for({text.string()});
    blocked.outputDir = (dir / "blocker" / "sub").string();
    const std::pair<ConvertRequest, std::string> cases[] = {
        {request_for({}), "missing input file"},
        {request_for({(dir / "absent.pdf").string()}),
         "file not found: " + (dir / "absent.pdf").string()},
        {request_for({blank.string()}), "no extractable text in PDF"},
        {blocked, "Not a directory"},
    };
    for (const auto& [request, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(error_of(request), expected);
    }
    // Nothing is written when there is no text to set.
    EXPECT_FALSE(fs::exists(dir / "out" / "nested" / (std::string("blank") + v.suffix)));
}

// Names each instance by its feature, for example
// Features/RetypesetConverterTest.SetsEachPageTextAgain/pdf2scan.
INSTANTIATE_TEST_SUITE_P(Features, RetypesetConverterTest, ::testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.feature); });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RetypesetConverterTest);

}  // namespace
}  // namespace kestrova
