/*
 * Runs the CLI binary as a child process and checks how it handles a failed write, a NUL in a
 * request path and several runs writing the same output name at once. Each run goes through sh
 * with a 60-second timeout and merged output, so a hang becomes a failing exit code rather than a
 * stuck test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/pdf_builder.hpp"
#include "support/process.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::run_command;
using testing::TempDir;

// Standard output and error together; a run that does not end within a minute counts as hung.
testing::CommandResult run_cli(const std::vector<std::string>& args,
                               const std::string& input = {}) {
    // KESTROVA_CLI_PATH is a string literal joined at compile time; each argument is
    // single-quoted, which holds only while no argument contains a single quote.
    std::string command = "timeout 60 '" KESTROVA_CLI_PATH "'";
    for (const std::string& arg : args) command += " '" + arg + "'";
    // 2>&1 merges standard error into the captured output.
    return run_command({"sh", "-c", command + " 2>&1"}, input);
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    // Sorted so comparisons do not depend on directory order.
    std::sort(names.begin(), names.end());
    return names;
}

// Writes that fail used to end the process from inside the PDF writer (exit 134).
TEST(CliFaultsTest, AFailedWriteIsAnErrorExitNotACrash) {
    TempDir dir;
    testing::write_file(dir / "doc.pdf", testing::make_text_pdf({{{"Some text"}}}));
    testing::write_file(dir / "doc.dxf",
                        "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n"
                        "100\n21\n50\n31\n0\n0\nENDSEC\n0\nEOF\n");
    const std::string pdf = (dir / "doc.pdf").string();
    struct Case {
        std::vector<std::string> args;
        const char* output;
    };
    const Case cases[] = {
        {{"cad2pdf", (dir / "doc.dxf").string()}, "doc.pdf"},
        {{"pdf2scan", pdf}, "doc_scanned.pdf"},
        {{"pdfmerge", pdf, pdf}, "merged.pdf"},
    };
    // Built from the same error code, so the expected text matches the platform's wording.
    const std::string no_space = std::make_error_code(std::errc::no_space_on_device).message();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const fs::path out = dir / ("out-" + c.args.front());
        fs::create_directory(out);
        // The output name is a symlink to /dev/full, where writes fail with no space left; the CLI
        // must print that message, exit 1 and leave only the symlink behind.
        fs::create_symlink("/dev/full", out / c.output);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", out.string()});
        const auto result = run_cli(args);
        EXPECT_EQ(result.exit_code, 1);
        EXPECT_EQ(result.output, no_space + "\n");
        EXPECT_EQ(names_in(out), std::vector<std::string>{c.output});
    }
}

TEST(CliFaultsTest, ANulInAPathEndsAtOnceInsteadOfSpinning) {
    TempDir dir;
    testing::write_file(dir / "doc.pdf", testing::make_text_pdf({{{"Some text"}}}));
    const std::string pdf = (dir / "doc.pdf").string();
    const std::string out = (dir / "out").string();
    const std::string request = R"({"feature":"pdf2word","input":[")" + pdf +
                                R"("],"outputDir":")" + out + R"(\u0000x","outputName":"r"})";
    const auto result = run_cli({"--request", "-"}, request);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.output, "路径中含有空字符（NUL）：outputDir\n");
    EXPECT_FALSE(fs::exists(out));
}

TEST(CliFaultsTest, ConcurrentRunsNeverOverwriteEachOther) {
    TempDir dir;
    testing::write_file(dir / "doc.pdf", testing::make_text_pdf({{{"Some text"}}}));
    const std::string run = "'" KESTROVA_CLI_PATH "' pdf2word '" + (dir / "doc.pdf").string() +
                            "' -o '" + (dir / "out").string() + "' --name same >/dev/null";
    std::string script;
    // Six background runs share the same --name, then the script waits. Each run must pick a
    // distinct name, same.docx and then same_1 to same_5, and write a non-empty file.
    for (int i = 0; i < 6; ++i) script += run + " & ";
    script += "wait";
    EXPECT_EQ(run_command({"sh", "-c", script}).exit_code, 0);
    EXPECT_EQ(names_in(dir / "out"),
              (std::vector<std::string>{"same.docx", "same_1.docx", "same_2.docx", "same_3.docx",
                                        "same_4.docx", "same_5.docx"}));
    for (const std::string& name : names_in(dir / "out")) {
        EXPECT_GT(fs::file_size(dir / "out" / name), 0u) << name;
    }
}

}  // namespace
}  // namespace kestrova
