// The checks every feature makes before it reads anything, through the dispatcher as the window
// sends them: no input, a first input missing on disk, and an output folder that cannot be made.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "core/common/jpeg_writer.hpp"
#include "service/dispatcher.hpp"
#include "service/feature_manifest.hpp"
#include "support/pdf_builder.hpp"
#include "support/pdf_text_fixtures.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The expected messages for one feature, the number of inputs a full run needs, and any options it
// needs. Features that answer in Chinese share one wording, and features that answer in English
// share the other.
struct Wording {
    std::string none_given;
    std::string not_found;  // followed by the path
    std::size_t inputs_needed = 1;
    std::map<std::string, std::string> options = {};  // what a run needs beyond its inputs
};

// The transparent std::less<> lets find take manifest_entry.id without first turning it into a
// std::string.
const std::map<std::string, Wording, std::less<>>& wordings() {
    static const Wording english{"missing input file", "file not found: "};
    static const Wording chinese{"未提供输入文件", "文件不存在："};
    static const std::map<std::string, Wording, std::less<>> table{
        {"pdf2word", english},
        {"pdf2excel", english},
        {"pdf2ppt", english},
        {"pdf2cad", english},
        {"pdf2scan", english},
        {"pdf2ocr", english},
        {"pdf2img", chinese},
        {"pdfcompress", chinese},
        {"pdfprotect", {"未提供输入文件", "文件不存在：", 1, {{"user_password", "u"}}}},
        {"pdfunlock", {"未提供输入文件", "文件不存在：", 1, {{"password", "o"}}}},
        {"caj2pdf", english},
        {"cad2pdf", chinese},
        {"pdfsplit", chinese},
        {"pdfmerge", {"PDF 合并至少需要 2 个文件", "文件不存在：", 2}},
        {"img2pdf", chinese},
        {"office2pdf", chinese},
        {"pdfpages", chinese},
        {"pdfstamp", {"未提供输入文件", "文件不存在：", 1, {{"text", "x"}}}},
    };
    return table;
}

// One input each feature converts without complaint.
fs::path good_input(const TempDir& dir, std::string_view feature) {
    // A minimal DXF whose ENTITIES section holds one LINE.
    if (feature == "cad2pdf") {
        const fs::path path = dir / "drawing.dxf";
        testing::write_file(path,
                            "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n10\n21\n10\n"
                            "0\nENDSEC\n0\nEOF\n");
        return path;
    }
    if (feature == "img2pdf") {
        const fs::path path = dir / "picture.jpg";
        testing::write_file(path, encode_jpeg(std::vector<std::uint8_t>(3, 200), 1, 1, 3));
        return path;
    }
    // Every check here comes before the document is handed to LibreOffice.
    if (feature == "office2pdf") {
        const fs::path path = dir / "letter.docx";
        testing::write_file(path, "not opened");
        return path;
    }
    // A CAJ file that carries a whole PDF is converted by cutting that PDF out.
    const fs::path path = dir / (feature == "caj2pdf" ? "paper.caj" : "text.pdf");
    testing::write_file(path, testing::make_text_pdf({testing::TextPage{{"hello"}}}));
    if (feature == "pdfunlock") {
        const fs::path locked = dir / "locked.pdf";
        // pdfunlock needs an encrypted input, and the lock uses "o", the same password the
        // wordings table gives pdfunlock.
        testing::encrypt_pdf(path, locked, "", "o");
        return locked;
    }
    return path;
}

struct Outcome {
    ConvertAnswer answer;
    std::vector<ProgressEvent> events;
};

// Runs one request through run_conversion and keeps every emitted event beside the answer. Every
// option is passed as a string.
Outcome run(std::string_view feature, std::vector<std::string> input, const fs::path& out,
            const std::map<std::string, std::string>& options) {
    ConvertRequest request;
    request.feature = std::string(feature);
    request.input = std::move(input);
    request.outputDir = out.string();
    for (const auto& [key, value] : options) request.options[key] = value;
    Outcome result;
    result.answer =
        run_conversion(request, [&](const ProgressEvent& e) { result.events.push_back(e); });
    return result;
}

// Every refusal must end with an error event at progress 0 whose message is exactly the answer's
// error.
void expect_failure(const Outcome& run, const std::string& error) {
    EXPECT_FALSE(run.answer.ok());
    EXPECT_EQ(run.answer.error, error);
    ASSERT_FALSE(run.events.empty());
    EXPECT_EQ(run.events.back().status, "error");
    EXPECT_EQ(run.events.back().progress, 0);
    EXPECT_EQ(run.events.back().message, error);
}

TEST(InputChecksTest, EveryFeatureRefusesMissingInputsAndAnOutputFolderBelowAFile) {
    // The system's own text for ENOTDIR, expected when the output folder would sit below a regular
    // file.
    const std::string not_a_directory = std::make_error_code(std::errc::not_a_directory).message();
    for (const FeatureSpec& manifest_entry : feature_specs()) {
        SCOPED_TRACE(std::string(manifest_entry.id));
        const auto wording = wordings().find(manifest_entry.id);
        // Every manifest feature must have an entry in wordings, so a feature added without its
        // messages fails here.
        ASSERT_NE(wording, wordings().end()) << "give the new feature's input messages here";
        const Wording& w = wording->second;

        TempDir dir;
        const std::string absent = (dir / "absent.pdf").string();
        const std::string good = good_input(dir, manifest_entry.id).string();
        testing::write_file(dir / "blocker", "a file, not a folder");

        {
            // The run gets one input fewer than it needs: none for most features and one for
            // pdfmerge, which is still too few.
            const Outcome r =
                run(manifest_entry.id, std::vector<std::string>(w.inputs_needed - 1, good),
                    dir / "o", w.options);
            expect_failure(r, w.none_given);
            // Nothing is read, so the converter reports nothing between start and end.
            EXPECT_EQ(r.events.size(), 2U);
        }
        {
            // The absent path comes first and good inputs fill the rest, so the error must name
            // that first input.
            std::vector<std::string> inputs{absent};
            inputs.resize(w.inputs_needed, good);
            expect_failure(run(manifest_entry.id, inputs, dir / "o", w.options),
                           w.not_found + absent);
        }
        // All inputs exist, but the output folder would lie under the file blocker, so creating it
        // fails.
        expect_failure(run(manifest_entry.id, std::vector<std::string>(w.inputs_needed, good),
                           dir / "blocker" / "sub", w.options),
                       not_a_directory);
    }
}

}  // namespace
}  // namespace kestrova
