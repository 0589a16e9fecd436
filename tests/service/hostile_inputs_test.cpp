// Small files that claim huge work, and inputs that change under a run: every feature ends
// soon, with a result or a clear error, and never passes a half-read input off as a success.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "service/dispatcher.hpp"
#include "support/page_fixtures.hpp"
#include "support/pdf_builder.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::TempDir;

// An image object declaring 200,000 x 200,000 pixels with 100 bytes of data, with text after
// it.
std::string huge_image_pdf() {
    testing::PdfBuilder pdf;
    const std::string data(100, '\x7F');
    const int image = pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 200000 /Height 200000 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8",
        data);
    return testing::make_page_pdf(
        pdf, {{"q 500 0 0 500 50 300 cm /Im Do Q BT /F1 12 Tf 72 200 Td (After the image) Tj ET",
               "/XObject << /Im " + std::to_string(image) + " 0 R >>"}});
}

// The same image inline in the content stream: its declared size swallows the text after it,
// so the page holds nothing but the image and looks like a scan.
std::string huge_inline_image_pdf() {
    testing::PdfBuilder pdf;
    return testing::make_page_pdf(
        pdf,
        {{"q 500 0 0 500 50 300 cm BI /W 200000 /H 200000 /CS /G /BPC 8 ID " +
          std::string(100, '\x7F') + "\nEI Q BT /F1 12 Tf 72 200 Td (After the image) Tj ET"}});
}

TEST(HostileInputsTest, AnImageFarLargerThanItsDataEndsQuicklyInEveryExporter) {
    TempDir dir;
    testing::write_file(dir / "object.pdf", huge_image_pdf());
    testing::write_file(dir / "inline.pdf", huge_inline_image_pdf());
    const char* features[] = {"pdf2word", "pdf2excel", "pdf2ppt", "pdf2cad"};
    for (const char* input : {"object.pdf", "inline.pdf"}) {
        for (const char* feature : features) {
            SCOPED_TRACE(std::string(feature) + " " + input);
            ConvertRequest request{feature,
                                   {(dir / input).string()},
                                   (dir / "out" / input / feature).string(),
                                   std::nullopt,
                                   {}};
            request.options["layout"] = "faithful";
            const auto start = Clock::now();
            const ConvertAnswer answer = run_conversion(request, nullptr);
            const auto seconds = std::chrono::duration<double>(Clock::now() - start).count();
            ASSERT_TRUE(answer.ok()) << answer.error;
            EXPECT_LT(seconds, 10.0);
            // What was left of the image is not passed off as the whole page.
            EXPECT_THAT(answer.result->log,
                        ::testing::HasSubstr("page 1 went past the reading limits"));
        }
    }
}

TEST(HostileInputsTest, AnInputChangedDuringTheRunFailsAndLeavesNoOutput) {
    TempDir dir;
    std::vector<testing::TextPage> pages(6, testing::TextPage{{"A line of text", "Another"}});
    const std::string pdf = testing::make_text_pdf(pages);
    const std::string dxf =
        "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n100\n21\n50\n31\n0\n"
        "0\nENDSEC\n0\nEOF\n";
    struct Case {
        const char* feature;
        const char* layout;
        const char* input;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"pdf2word", "faithful", "a.pdf", pdf}, {"pdf2word", nullptr, "a.pdf", pdf},
        {"pdf2excel", nullptr, "a.pdf", pdf},   {"pdfsplit", nullptr, "a.pdf", pdf},
        {"cad2pdf", "faithful", "d.dxf", dxf},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.feature) + " " + (c.layout ? c.layout : "basic"));
        const fs::path folder = dir / std::to_string(k++);
        fs::create_directories(folder);
        const fs::path changed = folder / c.input;
        testing::write_file(changed, c.bytes);
        ConvertRequest request{
            c.feature, {changed.string()}, (folder / "out").string(), std::nullopt, {}};
        if (c.layout) request.options["layout"] = c.layout;
        bool cut = false;
        const ConvertAnswer answer = run_conversion(request, [&](const ProgressEvent& event) {
            // Cut the file short once the conversion is under way.
            if (!cut && event.progress > 0 && event.status == "running") {
                fs::resize_file(changed, fs::file_size(changed) / 2);
                cut = true;
            }
        });
        ASSERT_TRUE(cut);
        EXPECT_FALSE(answer.ok());
        EXPECT_EQ(answer.error, "输入文件在转换过程中被修改：" + changed.string());
        EXPECT_TRUE(!fs::exists(folder / "out") || fs::is_empty(folder / "out"));
    }
}

}  // namespace
}  // namespace kestrova
