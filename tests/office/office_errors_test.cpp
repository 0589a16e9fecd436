/*
 * Runs each of the three PDF converters against inputs that must fail. Each run checks the exact
 * ConversionError text, how many progress events came first, and that no out folder was created.
 * kConverters pairs each feature name with its entry point, so every case runs through all three
 * converters. EventLog records what each converter reports through its sink.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/common/conversion_error.hpp"
#include "core/excel/pdf2excel.hpp"
#include "core/ooxml/ppt/pdf2ppt.hpp"
#include "core/ooxml/word/pdf2word.hpp"
#include "office_test_util.hpp"
#include "service/converter.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using office_test::EventLog;
using testing::TempDir;

struct Converter {
    const char* feature;
    ConverterFn run;
};
// The feature name goes both into the request and in as the second argument of run.
const Converter kConverters[] = {
    {"pdf2word", run_pdf2word},
    {"pdf2excel", run_pdf2excel},
    {"pdf2ppt", run_pdf2ppt},
};

TEST(OfficeConverterErrorsTest, FailWithTheirExactTextAndWriteNothing) {
    TempDir dir;
    const auto text_pdf = dir / "text.pdf";
    testing::write_file(text_pdf, testing::make_text_pdf({{{"content"}}}));
    const auto blank_pdf = dir / "blank.pdf";
    testing::write_file(blank_pdf, testing::make_text_pdf({{{}}, {{"   "}}}));
    testing::write_file(dir / "plain-file", "not a folder");
    const std::string missing = (dir / "nope.pdf").string();

    struct Case {
        const char* what;
        std::vector<std::string> input;
        fs::path out_dir;
        std::string error;
        std::size_t events;  // progress reports before the failure
    };
    // The first two cases fail before any progress report; the missing file's path appears in the
    // message even though a readable file follows it.
    const std::vector<Case> cases = {
        {"no input", {}, dir / "out", "missing input file", 0},
        {"missing input",
         {missing, text_pdf.string()},
         dir / "out",
         "file not found: " + missing,
         0},
        {"blank pages", {blank_pdf.string()}, dir / "out", "no extractable text content in PDF", 1},
        {"output folder below a file",
         {text_pdf.string()},
         dir / "plain-file" / "out",
         std::error_code(ENOTDIR, std::generic_category()).message(),
         1},
    };
    for (const auto& converter : kConverters) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(converter.feature) + ": " + c.what);
            EventLog log;
            try {
                converter.run({converter.feature, c.input, c.out_dir.string(), std::nullopt, {}},
                              converter.feature, log.sink());
                // Reached only if run returns, which none of these cases allows.
                ADD_FAILURE() << "no error";
            } catch (const ConversionError& e) {
                EXPECT_EQ(std::string(e.what()), c.error);
            }
            ASSERT_EQ(log.events.size(), c.events);
            if (c.events > 0) {
                EXPECT_EQ(log.events[0].message, "extracting PDF text...");
            }
            // Checked in every case, including the one whose out_dir lies under plain-file.
            EXPECT_FALSE(fs::exists(dir / "out"));
        }
    }
}

TEST(OfficeConverterErrorsTest, BrokenPdfEndsWithTheReaderError) {
    TempDir dir;
    const auto input = dir / "broken.pdf";
    // Starts with a PDF header but has no parseable body.
    testing::write_file(input, "%PDF-1.4\nthis is not a PDF body at all\n");
    for (const auto& converter : kConverters) {
        SCOPED_TRACE(converter.feature);
        EventLog log;
        try {
            converter.run(
                {converter.feature, {input.string()}, (dir / "out").string(), std::nullopt, {}},
                converter.feature, log.sink());
            ADD_FAILURE() << "no error";
        } catch (const ConversionError& e) {
            const std::string text = e.what();
            // Which of the three reader errors appears depends on how far the reader gets with the
            // broken body, so any of them passes; the actual text is printed on failure.
            EXPECT_TRUE(text.starts_with("failed to parse PDF: ") || text == "PDF has no pages" ||
                        text == "all pages returned empty text")
                << text;
        }
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

}  // namespace
}  // namespace kestrova
