// Office documents to PDF through LibreOffice: a real conversion where it is installed, and the
// failures (no program, a damaged file, a program that hangs or fails, a cancel) with stand-ins.
#include "core/office2pdf/office2pdf.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/common/cancel_flag.hpp"
#include "core/ooxml/word/pdf2word.hpp"
#include "support/error_text.hpp"
#include "support/pdf_builder.hpp"
#include "support/process.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::TempDir;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
  public:
    // Records the old value only when the variable is set, so the destructor can tell an unset
    // variable from an empty one; the third argument of setenv makes the new value replace any
    // existing one.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // Puts back the recorded text, or removes the variable if it was unset before, so a test that
    // changes PATH or TMPDIR leaves it as it found it. name_ is kept as a pointer, so the caller's
    // string has to outlive this object; the string literals used here do.
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // Copying is refused so that each variable is restored exactly once.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// Builds a request for the "office2pdf" tool with one input and an output folder, leaving the last
// two fields empty. Progress events are discarded, and the cancel flag, null by default, goes to
// the sink for the conversion to check.
ConvertResult convert(const fs::path& input, const fs::path& out, std::chrono::milliseconds limit,
                      const CancelFlag* cancel = nullptr) {
    ConvertRequest request{"office2pdf", {input.string()}, out.string(), {}, {}};
    return convert_office_to_pdf(request, ProgressSink([](const ProgressEvent&) {}, "t", cancel),
                                 limit);
}

// A stand-in for soffice on a PATH of its own: it notes its arguments and pid, then runs body.
void install_fake_soffice(const fs::path& bin, const fs::path& notes, const std::string& body) {
    // The script records the shell's own pid ($$) in notes plus ".pid" and writes each argument on
    // a line of its own to notes. That layout lets the tests look for a whole argument as
    // "\n<arg>\n". Only then does it run body.
    fs::create_directories(bin);
    const fs::path script = bin / "soffice";
    testing::write_file(script, "#!/bin/sh\necho $$ > '" + notes.string() +
                                    ".pid'\nfor a in \"$@\"; do echo \"$a\"; done > '" +
                                    notes.string() + "'\n" + body + "\n");
    // owner_all includes the execute bit, without which PATH lookup could not run the script.
    fs::permissions(script, fs::perms::owner_all);
}

// atoi yields 0 for empty or non-numeric text, which counts as not alive. Signal 0 sends nothing
// and only tests whether the pid exists: "4321\n" gives 4321, which is then checked.
bool process_alive(const std::string& pid_text) {
    const int pid = std::atoi(pid_text.c_str());
    return pid > 0 && ::kill(pid, 0) == 0;
}

// The profile and the program's output live in a folder of their own that is gone afterwards.
bool temp_folder_left(const fs::path& tmp) {
    // Any entry whose name starts with "kestrova-office-" counts. The tests point TMPDIR at tmp,
    // so only the conversion under test can put such a folder there.
    for (const auto& entry : fs::directory_iterator(tmp)) {
        if (entry.path().filename().string().starts_with("kestrova-office-")) return true;
    }
    return false;
}

// Skipped where soffice is not on PATH. TMPDIR is pointed at a fresh folder so the leftover check
// at the end sees only this run.
TEST(Office2PdfTest, WordDocumentBecomesAPdfWithItsText) {
    if (!testing::have_program("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    TempDir dir;
    const fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    const ScopedEnv private_tmp("TMPDIR", tmp.string());

    // The document is one of ours: a text PDF turned into Word.
    testing::write_file(dir / "source.pdf",
                        testing::make_text_pdf({testing::TextPage{{"KESTROVA office check"}}}));
    // The Word input is made by this project's own pdf2word step from a one-page text PDF, so the
    // expected text and page count are known.
    ConvertRequest to_word{
        "pdf2word", {(dir / "source.pdf").string()}, (dir / "w").string(), {}, {}};
    const ConvertResult word =
        run_pdf2word(to_word, "t", ProgressSink([](const ProgressEvent&) {}, "t"));
    ASSERT_EQ(word.outputs.size(), 1U);

    const ConvertResult result = convert(word.outputs[0], dir / "out", kOfficeTimeLimit);
    ASSERT_EQ(result.outputs.size(), 1U);
    // The PDF takes its name from the stem of the document it came from and lands in the requested
    // folder.
    EXPECT_EQ(fs::path(result.outputs[0]), dir / "out" / "source.pdf");
    EXPECT_EQ(testing::pdf_page_count(result.outputs[0]), 1);
    EXPECT_NE(testing::pdftotext(result.outputs[0]).find("KESTROVA office check"),
              std::string::npos);
    EXPECT_EQ(result.log, "Office 转 PDF 完成：1 页");
    EXPECT_FALSE(temp_folder_left(tmp));
}

TEST(Office2PdfTest, DamagedDocumentIsRefusedWithoutOutput) {
    if (!testing::have_program("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
    TempDir dir;
    const fs::path input = dir / "broken.docx";
    // A short header followed by 300 filler bytes: too little to be a whole document. LibreOffice
    // must refuse it.
    testing::write_file(input, std::string("PK\x03\x04", 4) + std::string(300, '\x5a'));
    // The generous limit lets a real LibreOffice start up and fail by itself rather than time out.
    const std::string error = testing::error_text_of([&] { convert(input, dir / "out", 120s); });
    EXPECT_TRUE(error.starts_with("LibreOffice 无法转换此文件，文件可能已损坏或不是 Office 文档"))
        << error;
    EXPECT_FALSE(fs::exists(dir / "out" / "broken.pdf"));
}

// PATH names only an empty folder, so no soffice can be found. The input is never read, and the
// message has to name both the program and the package to install.
TEST(Office2PdfTest, MissingProgramNamesThePackage) {
    TempDir dir;
    fs::create_directories(dir / "empty-bin");
    const ScopedEnv path("PATH", (dir / "empty-bin").string());
    testing::write_file(dir / "a.docx", "not read");
    const std::string error =
        testing::error_text_of([&] { convert(dir / "a.docx", dir / "out", 5s); });
    EXPECT_NE(error.find("未找到 LibreOffice"), std::string::npos) << error;
    EXPECT_NE(error.find("libreoffice 软件包"), std::string::npos) << error;
}

// Stand-ins that misbehave: each ends in its message, and leaves neither a process nor a file.
TEST(Office2PdfTest, ProgramFailuresEndTheRunCleanly) {
    struct Case {
        const char* name;
        std::string body;
        std::chrono::milliseconds limit;
        std::string error;
    };
    // For "hangs", the 300 ms limit appears as 0 seconds in the message, so the limit is shown in
    // whole seconds. For "writes no PDF", the loop leaves d holding the second-to-last argument,
    // and the script drops a file named in.pdf there whose content is not a PDF. Its output goes
    // to that file, not stdout, so the expected message carries no program text in brackets.
    const std::vector<Case> cases{
        {"hangs", "/bin/sleep 30", 300ms, "LibreOffice 转换超时（超过 0 秒），已停止"},
        {"fails", "exit 3", 5s, "LibreOffice 转换失败（退出码 3）"},
        {"writes nothing", "echo 'Error: source file could not be loaded'", 5s,
         "LibreOffice 无法转换此文件，文件可能已损坏或不是 Office 文档（Error: source file could "
         "not be loaded）"},
        {"writes no PDF", "for a; do d=$last; last=$a; done; echo x > \"$d/in.pdf\"", 5s,
         "LibreOffice 无法转换此文件，文件可能已损坏或不是 Office 文档"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path tmp = dir / "tmp";
        fs::create_directories(tmp);
        install_fake_soffice(dir / "bin", dir / "args", c.body);
        const ScopedEnv path("PATH", (dir / "bin").string());
        const ScopedEnv private_tmp("TMPDIR", tmp.string());
        testing::write_file(dir / "in.docx", "x");

        // Each case must end well inside the 30 s sleep, so a hang is killed and not waited out.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(testing::error_text_of([&] { convert(dir / "in.docx", dir / "out", c.limit); }),
                  c.error);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
        EXPECT_FALSE(process_alive(testing::read_file(dir / "args.pid")));
        EXPECT_FALSE(fs::exists(dir / "out" / "in.pdf"));
        // Failure, not only success, must remove the private profile and output folder.
        EXPECT_FALSE(temp_folder_left(tmp));
    }
}

// Only the cancel request, made after 300 ms, can end the run in under 10 s, since the limit is 60
// s. The jthread joins when it leaves scope.
TEST(Office2PdfTest, CancelStopsTheProgram) {
    TempDir dir;
    install_fake_soffice(dir / "bin", dir / "args", "/bin/sleep 30");
    const ScopedEnv path("PATH", (dir / "bin").string());
    testing::write_file(dir / "in.docx", "x");
    CancelFlag cancel;
    std::jthread canceller([&] {
        std::this_thread::sleep_for(300ms);
        cancel.request();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(convert(dir / "in.docx", dir / "out", 60s, &cancel), ConversionCancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_FALSE(process_alive(testing::read_file(dir / "args.pid")));
}

// The input reaches the program as an absolute path, never as an option, and the profile is a
// private one; nothing goes through a shell.
TEST(Office2PdfTest, InputNamedLikeAnOptionStaysAFile) {
    TempDir dir;
    install_fake_soffice(dir / "bin", dir / "args", "exit 0");
    const ScopedEnv path("PATH", (dir / "bin").string());
    // The name starts like an option and contains ";" and "$(...)", which a shell would act on.
    const fs::path input = dir / "--help;$(touch pwned).docx";
    testing::write_file(input, "x");
    const fs::path previous = fs::current_path();
    // The input is passed as a bare relative name, so the working directory is switched for the
    // call and then restored.
    fs::current_path(dir.path());
    testing::error_text_of([&] { convert("--help;$(touch pwned).docx", dir / "out", 5s); });
    fs::current_path(previous);

    const std::string args = testing::read_file(dir / "args");
    // The input must arrive as one whole argument holding its absolute path.
    EXPECT_NE(args.find("\n" + input.string() + "\n"), std::string::npos) << args;
    EXPECT_EQ(args.find("\n--help"), std::string::npos) << args;
    // The first argument must be a private profile given as a file URL.
    EXPECT_TRUE(args.starts_with("-env:UserInstallation=file:///")) << args;
    // No file named "pwned" may appear, which shows the name's "$(...)" was never run.
    EXPECT_FALSE(fs::exists(dir / "pwned"));
}

}  // namespace
}  // namespace kestrova
