/*
 * Runs every feature in feature_table through run_conversion with paths that must be refused, and
 * records both the answer and each emitted event as a "progress|status|message" line. One test
 * puts a NUL into the input list, outputDir and outputName in turn, and expects a fixed error
 * naming the field, exactly a start event then an error event, and no output directory created.
 * The other hands over a directory where a file is expected and expects the system's own
 * is-a-directory text.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "service/dispatcher.hpp"
#include "support/pdf_builder.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::TempDir;

struct Outcome {
    ConvertAnswer answer;
    std::vector<std::string> events;  // "progress|status|message"
};

// Runs one request to completion; the lambda flattens each event into the Outcome, so event order
// can be compared as plain strings.
Outcome convert(const ConvertRequest& request) {
    Outcome run;
    run.answer = run_conversion(request, [&](const ProgressEvent& e) {
        run.events.push_back(std::to_string(e.progress) + "|" + e.status + "|" + e.message);
    });
    return run;
}

// A NUL would cut the path short where the OS reads it, so a different file would be read or
// written; every feature refuses such a request before doing anything.
TEST(RequestPathsTest, NulInAnyPathFailsBeforeAnyWork) {
    TempDir dir;
    const std::string pdf = (dir / "a.pdf").string();
    testing::write_file(pdf, testing::make_text_pdf({{{"one"}}, {{"two"}}}));
    const std::string out = (dir / "out").string();

    struct Case {
        const char* field;
        std::vector<std::string> input;
        std::string output_dir;
        std::optional<std::string> output_name;
    };
    // The s suffix builds a std::string of the literal's full length, so the embedded NUL stays
    // inside the string instead of ending it there. Each case carries two inputs, so a NUL is
    // tried both in the first entry and in a later one.
    const std::vector<Case> cases = {
        {"input", {pdf + "\0.txt"s, pdf}, out, std::nullopt},
        {"input", {pdf, pdf + "\0x"s}, out, std::nullopt},
        {"outputDir", {pdf, pdf}, out + "\0/elsewhere"s, std::nullopt},
        {"outputName", {pdf, pdf}, out, "name\0.docx"s},
    };
    for (const FeatureEntry& feature : feature_table()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(feature.id) + " " + c.field);
            const Outcome run =
                convert({std::string(feature.id), c.input, c.output_dir, c.output_name, {}});
            const std::string message = "路径中含有空字符（NUL）："s + c.field;
            EXPECT_EQ(run.answer.error, message);
            // Only the start event and the error event may appear, so the check must run before
            // any step reports progress.
            EXPECT_EQ(run.events,
                      (std::vector<std::string>{"0|running|开始转换：" + std::string(feature.id),
                                                "0|error|" + message}));
            // The output directory must still not exist, which shows the refusal came before
            // anything was created on disk.
            EXPECT_FALSE(fs::exists(out));
        }
    }
}

TEST(RequestPathsTest, AFolderAsInputSaysSoForEveryFeature) {
    TempDir dir;
    const std::string pdf = (dir / "a.pdf").string();
    testing::write_file(pdf, testing::make_text_pdf({{{"one"}}}));
    // The folder carries a .pdf extension, so an extension check alone cannot reject it; the
    // expected error has to come from finding a directory.
    const std::string folder = (dir / "folder.pdf").string();
    fs::create_directory(folder);
    // Taken from the standard generic error category, so the expected text is whatever this
    // platform says for that error.
    const std::string is_a_directory = std::make_error_code(std::errc::is_a_directory).message();

    for (const FeatureEntry& feature : feature_table()) {
        // pdfmerge gets the folder both first and second in a list of two, and every other feature
        // gets it as its only input.
        const std::vector<std::vector<std::string>> inputs =
            feature.id == "pdfmerge"
                ? std::vector<std::vector<std::string>>{{folder, pdf}, {pdf, folder}}
                : std::vector<std::vector<std::string>>{{folder}};
        for (const auto& input : inputs) {
            SCOPED_TRACE(std::string(feature.id) + " " + input.front());
            const Outcome run =
                convert({std::string(feature.id), input, (dir / "out").string(), {}, {}});
            EXPECT_EQ(run.answer.error, is_a_directory);
        }
    }
}

}  // namespace
}  // namespace kestrova
