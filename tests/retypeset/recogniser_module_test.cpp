// The recognition engine is a module of its own, loaded when a page is to be read.
#include "core/retypeset/recogniser_module.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "page_images.hpp"
#include "support/pdf_builder.hpp"
#include "support/process.hpp"

#if KESTROVA_WITH_OCR

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using retypeset_testing::make_image_only_pdf;
using retypeset_testing::Picture;

// The command's standard output and error together, and how it ended.
testing::CommandResult run_with_errors(const fs::path& program, const std::string& arguments) {
    return testing::run_command({"sh", "-c", "\"$0\" " + arguments + " 2>&1", program.string()});
}

TEST(RecogniserModuleTest, TheProgramStartsWithoutTheEngineOrTheNetworkLibraries) {
    const auto loaded = testing::run_command({"ldd", KESTROVA_CLI_PATH});
    ASSERT_EQ(loaded.exit_code, 0);
    for (const char* library : {"libtesseract", "libcurl", "libarchive"}) {
        EXPECT_EQ(loaded.output.find(library), std::string::npos) << library;
    }
}

// The program copied where the module is not, and where the package puts it beside the
// program: text conversions never need it, a page to read does, and its absence is said.
TEST(RecogniserModuleTest, FoundWhereThePackagePutsItAndNamedWhenMissing) {
    const testing::TempDir dir;
    const fs::path text = dir / "text.pdf";
    testing::write_file(text, testing::make_text_pdf({testing::TextPage{{"hello world"}}}));
    const fs::path scan = dir / "scan.pdf";
    testing::write_file(scan,
                        make_image_only_pdf({{Picture{8, 8, std::string(64, '\xff')}, 72, 72}}));
    const fs::path module = fs::path(KESTROVA_CLI_PATH).parent_path() / kRecogniserModule;
    ASSERT_TRUE(fs::exists(module)) << module;

    const struct {
        const char* name;
        bool with_module;
    } layouts[] = {{"alone", false}, {"installed", true}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const fs::path bin = dir / layout.name / "bin";
        fs::create_directories(bin);
        const fs::path program = bin / "kestrova-cli";
        fs::copy_file(KESTROVA_CLI_PATH, program);
        if (layout.with_module) {
            const fs::path folder = bin.parent_path() / kRecogniserModuleFolder;
            fs::create_directories(folder);
            fs::copy_file(module, folder / kRecogniserModule);
        }
        const fs::path out = dir / layout.name / "out";
        const auto word =
            run_with_errors(program, "pdf2word '" + text.string() + "' -o '" + out.string() + "'");
        EXPECT_EQ(word.exit_code, 0) << word.output;
        const auto ocr =
            run_with_errors(program, "pdf2ocr '" + scan.string() + "' -o '" + out.string() + "'");
        if (layout.with_module) {
            EXPECT_EQ(ocr.exit_code, 0) << ocr.output;
            EXPECT_TRUE(fs::exists(out / "scan_ocr.pdf")) << ocr.output;
        } else {
            EXPECT_EQ(ocr.exit_code, 1) << ocr.output;
            EXPECT_NE(ocr.output.find("cannot load the text recognition module libkestrova-ocr.so"),
                      std::string::npos)
                << ocr.output;
            EXPECT_FALSE(fs::exists(out / "scan_ocr.pdf"));
        }
    }
}

}  // namespace
}  // namespace kestrova

#endif
