/*
 * Exercises run_caj2pdf, which the tests show trying three ways in turn. First it cuts an embedded
 * PDF out of the container bytes, then it re-saves the whole file through a PDF parser, then it
 * runs an external tool named by KESTROVA_CAJ2PDF_BIN or the caj2pdf_bin option. Each way is
 * checked by the exact log line, by the progress events (10, 30, 50, then 100 on success), and by
 * the bytes or absence of the output file. The fixture gives each test a fresh temporary folder,
 * clears the tool variable and records every progress event through a sink. Failures surface as
 * exceptions whose text the outcome helper returns, so each table case compares a single string.
 */
#include "core/caj/caj2pdf.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/common/process.hpp"
#include "support/pdf_builder.hpp"
#include "support/process.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Environment variable the converter reads for the external tool; the fixture clears it so a value
// on the host cannot change which path a test reaches.
constexpr const char* kProgramEnv = "KESTROVA_CAJ2PDF_BIN";

// Exact error text expected once all three ways fail with no tool set; tests compare it whole, so
// any change of wording in the converter must be mirrored here.
const std::string kNotConfigured =
    "CAJ → PDF conversion failed:\n"
    "• File is not a PDF container (no %PDF header found)\n"
    "• QPDF could not parse it as PDF\n"
    "• No external caj2pdf tool configured\n"
    "\n"
    "To enable external conversion, install caj2pdf and set:\n"
    "• Environment variable: KESTROVA_CAJ2PDF_BIN=caj2pdf\n"
    "• Or option in settings: caj2pdf_bin = path/to/caj2pdf";

// Sets or clears an environment variable and puts the old value back afterwards.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        // std::getenv returns null for an unset variable, which leaves old_ empty so the
        // destructor removes the variable again instead of restoring a value.
        if (const char* old = std::getenv(name)) old_ = old;
        set(value);
    }
    // Restores the value seen at construction, even after later set() calls.
    ~ScopedEnv() { set(old_); }
    // Copying is forbidden because each copy would restore on destruction, and a second restore
    // could undo a later change.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // Callable mid-scope so a test can switch the variable per case; setenv's last argument 1
    // overwrites any current value.
    void set(const std::optional<std::string>& value) const {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    // Not owned: it points at a string that must outlive this object, such as the constant
    // kProgramEnv.
    const char* name_;
    std::optional<std::string> old_;
};

// Proprietary-looking bytes that hold no PDF header.
const std::string kCajHeader = "HN\x00\x01\x02\x03\xC8\xD5\x90\x00 CAJ body \x7F\x80"s;

// Cuts from the last "%%EOF" to the end, dropping the marker and anything after it, such as a
// final newline; the input must contain the marker.
std::string without_end_marker(std::string pdf) {
    const std::size_t end = pdf.rfind("%%EOF");
    return pdf.erase(end);
}

std::string one_page_pdf(const std::string& line) {
    return testing::make_text_pdf({testing::TextPage{{line}}});
}

// "%PDF-" + filler + "%%EOF" spanning exactly `size` bytes: no document at all.
std::string span_of_junk(std::size_t size) {
    // The two markers take 10 bytes, so size 63 gives 53 filler bytes; size must be at least 10.
    return "%PDF-" + std::string(size - 10, 'x') + "%%EOF";
}

// A one-page PDF padded with white space before its "%%EOF" to exactly `size` bytes.
std::string span_of(std::size_t size) {
    // Drops the generated PDF's own end marker so padding can go before a fresh one; for size 1536
    // the spaces number 1536 - pdf.size() - 5, where 5 is the length of "%%EOF". Size must leave
    // room for the PDF and the marker.
    const std::string pdf = without_end_marker(one_page_pdf("sized"));
    return pdf + std::string(size - pdf.size() - 5, ' ') + "%%EOF";
}

// Per-test state: a temporary folder, the tool variable cleared for the test's lifetime, and a
// list filled by the progress sink.
class Caj2PdfTest : public ::testing::Test {
  protected:
    // Output goes to dir/out unless a test overrides it; the program is a JSON value so a test can
    // pass a non-string such as 42.
    ConvertRequest request_for(const fs::path& input,
                               std::optional<nlohmann::json> program = std::nullopt) const {
        ConvertRequest request;
        request.feature = "caj2pdf";
        request.input = {input.string()};
        request.outputDir = (dir / "out").string();
        if (program) request.options["caj2pdf_bin"] = *program;
        return request;
    }

    fs::path write_input(std::string_view name, std::string_view bytes) const {
        const fs::path path = dir / name;
        write_file(path, bytes);
        return path;
    }

    // Adds a shebang and the execute bits so the path can be launched directly as the tool.
    fs::path write_script(std::string_view name, const std::string& body) const {
        const fs::path path = write_input(name, "#!/bin/sh\n" + body + "\n");
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        return path;
    }

    // Every call shares the fixture's sink, so events accumulate across runs within one test until
    // cleared.
    ConvertResult run(const ConvertRequest& request) {
        return run_caj2pdf(request, "caj2pdf", sink);
    }

    // The log on success, the error text on failure.
    std::string outcome(const ConvertRequest& request) {
        try {
            return run(request).log;
        } catch (const std::exception& e) {
            return e.what();
        }
    }

    // Flattens events into "progress message" strings, e.g. "10 detecting CAJ format...", for
    // whole-list comparison.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const ProgressEvent& e : events) {
            out.push_back(std::to_string(e.progress) + " " + e.message);
        }
        return out;
    }

    TempDir dir;
    // Clearing the variable here means only tests that call env.set reach a tool through the
    // environment.
    ScopedEnv env{kProgramEnv, std::nullopt};
    std::vector<ProgressEvent> events;
    // The lambda appends to events, which is declared just above and so is constructed before the
    // sink.
    ProgressSink sink{[this](const ProgressEvent& e) { events.push_back(e); }, "caj2pdf"};
};

// First way: a container header, an embedded PDF and a tail holding a partial "%%EO". The test
// also checks that the nested output folder is created, that outputName gives way to the input's
// stem, and that only the first input is converted while the missing second one raises no error.
TEST_F(Caj2PdfTest, CutsEmbeddedPdfOutOfContainer) {
    const std::string pdf = one_page_pdf("Embedded paper");
    const std::string tail = "\n\x00\x01 trailing index %%EO"s;
    ConvertRequest request = request_for(write_input("paper.caj", kCajHeader + pdf + tail));
    request.outputDir = (dir / "deep" / "er").string();
    request.outputName = "ignored";
    request.input.push_back((dir / "missing-second.caj").string());

    const ConvertResult result = run(request);
    const fs::path output = dir / "deep" / "er" / "paper.pdf";
    EXPECT_EQ(result.outputs, std::vector<std::string>{output.string()});
    // The cut ends right after the last full "%%EOF", so both the PDF's own bytes after its marker
    // and the tail are dropped.
    EXPECT_EQ(read_file(output), without_end_marker(pdf) + "%%EOF");
    EXPECT_TRUE(result.log.starts_with("CAJ → PDF: detected PDF container, extracted "));
    EXPECT_TRUE(testing::qpdf_check_ok(output.string()));
    // Success on the first way reports only detection and completion, with no 30 or 50 event.
    EXPECT_EQ(messages(), (std::vector<std::string>{"10 detecting CAJ format...",
                                                    "100 generated " + output.string()}));
    // The first entry listed in the new folder is the output itself.
    EXPECT_EQ(fs::directory_iterator(dir / "deep" / "er")->path(), output);
}

// With two PDFs the cut spans from the first header to the last end marker, keeping "gap" and the
// whole second PDF but dropping "end".
TEST_F(Caj2PdfTest, TwoEmbeddedPdfsYieldFirstHeaderToLastEndMarker) {
    const std::string first = one_page_pdf("first");
    const std::string second = one_page_pdf("second");
    const fs::path input = write_input("two.caj", kCajHeader + first + "gap" + second + "end");
    run(request_for(input));
    EXPECT_EQ(read_file(dir / "out" / "two.pdf"),
              first + "gap" + without_end_marker(second) + "%%EOF");
}

// KB is bytes / 1024 with one decimal: 1536 gives 1.5, 1075 gives 1.0498 shown as 1.0, 1996 gives
// 1.949 shown as 1.9, and 10240 gives 10.0.
TEST_F(Caj2PdfTest, LogShowsWrittenSizeInKilobytes) {
    const std::pair<std::size_t, const char*> cases[] = {
        {1536, "1.5 KB"}, {1075, "1.0 KB"}, {1996, "1.9 KB"}, {10240, "10.0 KB"}};
    for (const auto& [size, text] : cases) {
        SCOPED_TRACE(size);
        const ConvertResult result =
            run(request_for(write_input("sized.caj", "junk" + span_of(size) + "junk")));
        EXPECT_EQ(result.log, "CAJ → PDF: detected PDF container, extracted "s + text);
        // The junk on both sides of the span is left out, so the written file is exactly size
        // bytes.
        EXPECT_EQ(fs::file_size(dir / "out" / "sized.pdf"), size);
    }
}

// Without an end marker the cut fails, so the parser must read and re-save the file; the output
// differs from the input bytes, yet it passes a qpdf check and keeps its text.
TEST_F(Caj2PdfTest, PdfWithoutEndMarkerIsResavedByParser) {
    const std::string pdf = without_end_marker(one_page_pdf("Recovered text"));
    const fs::path input = write_input("broken.caj", pdf);

    const ConvertResult result = run(request_for(input));
    const fs::path output = dir / "out" / "broken.pdf";
    EXPECT_EQ(result.log, "CAJ → PDF: file is a valid PDF document");
    EXPECT_NE(read_file(output), pdf);
    EXPECT_TRUE(testing::qpdf_check_ok(output.string()));
    EXPECT_NE(testing::pdftotext(output.string()).find("Recovered text"), std::string::npos);
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"10 detecting CAJ format...", "30 trying PDF parser...",
                                        "100 generated " + output.string()}));
}

// The output may be the input itself; the re-saved document must still be complete.
TEST_F(Caj2PdfTest, ParserPathCanOverwriteItsOwnInput) {
    // Large enough that the reader cannot hold the whole file in one buffer.
    std::vector<testing::TextPage> pages(
        40, testing::TextPage{std::vector<std::string>(45, std::string(60, 'w'))});
    // 40 pages of 45 lines by 60 characters; a marker on the last page shows that the end of the
    // document survived the overwrite.
    pages.back().lines.front() = "Same folder text";
    const fs::path input =
        write_input("same.pdf", without_end_marker(testing::make_text_pdf(pages)));
    ConvertRequest request = request_for(input);
    // The output folder is the input's folder and the name is the input's stem, so output and
    // input are the same path.
    request.outputDir = dir.path().string();

    EXPECT_EQ(run(request).log, "CAJ → PDF: file is a valid PDF document");
    EXPECT_TRUE(testing::qpdf_check_ok(input.string()));
    EXPECT_EQ(testing::pdf_page_count(input.string()), 40);
    EXPECT_NE(testing::pdftotext(input.string(), 40).find("Same folder text"), std::string::npos);
}

// Five inputs none of the ways can use: each must pass through all three steps, end with the
// not-configured text and leave no output file.
TEST_F(Caj2PdfTest, UnusableInputsEndWithConfigurationText) {
    // A 63-byte span falls one byte below the 64 that the cut accepts in the embedded-PDF tests.
    const std::pair<const char*, std::string> cases[] = {
        {"63-byte span", kCajHeader + span_of_junk(63) + "tail"},
        {"header without end marker", kCajHeader + "%PDF-1.4\n" + std::string(300, 'q')},
        {"no pages", without_end_marker(testing::make_text_pdf({}))},
        {"no header at all", kCajHeader + std::string(500, '\x5A')},
        {"empty file", ""},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        // Events are cleared per case because every run appends to the shared list.
        events.clear();
        EXPECT_EQ(outcome(request_for(write_input("in.caj", bytes))), kNotConfigured);
        EXPECT_EQ(messages(),
                  (std::vector<std::string>{"10 detecting CAJ format...", "30 trying PDF parser...",
                                            "50 trying external caj2pdf tool..."}));
        EXPECT_FALSE(fs::exists(dir / "out" / "in.pdf"));
    }
}

// The variable is trimmed and used when it is non-blank and valid UTF-8, and it wins over the
// option. Otherwise the option is used exactly as given, even empty or with a leading space,
// provided it is a string.
TEST_F(Caj2PdfTest, ChoosesProgramFromEnvironmentThenOption) {
    write_input("made.pdf", one_page_pdf("Made by tool"));
    // The script copies a ready PDF to its third argument, which is the output path after the
    // input and "-o".
    const std::string good =
        write_script("good.sh", "cp '" + (dir / "made.pdf").string() + "' \"$3\"").string();
    const std::string bad = write_script("bad.sh", "exit 1").string();
    const fs::path input = write_input("paper.caj", kCajHeader);
    const std::string via = "CAJ → PDF: converted via external ";

    struct Case {
        const char* name;
        std::optional<std::string> env;
        std::optional<nlohmann::json> option;
        std::string expected;
    };
    const Case cases[] = {
        {"nothing configured", std::nullopt, std::nullopt, kNotConfigured},
        {"blank variable", " \t\n", std::nullopt, kNotConfigured},
        {"option of another type", std::nullopt, 42, kNotConfigured},
        {"variable trimmed", "  " + good + "\n", std::nullopt, via + good},
        {"variable wins over option", good, bad, via + good},
        {"option alone", std::nullopt, good, via + good},
        {"blank variable falls to option", "   ", good, via + good},
        {"invalid UTF-8 variable falls to option", "\xFF\xFE", good, via + good},
        {"empty option is taken", std::nullopt, "", "caj2pdf failed: No such file or directory"},
        {"option not trimmed", std::nullopt, " " + good,
         "caj2pdf failed: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env.set(c.env);
        std::error_code ec;
        // Removes the previous case's output so each case starts with no file at the output path.
        fs::remove(dir / "out" / "paper.pdf", ec);
        EXPECT_EQ(outcome(request_for(input, c.option)), c.expected);
    }
}

// The tool gets exactly three arguments (input, "-o", output), written one per line to args.txt.
// The input path keeps its ".." and its shell characters, and no file named pwned appears, so no
// shell re-read the name.
TEST_F(Caj2PdfTest, RunsToolDirectlyWithInputFlagAndOutput) {
    write_input("made.pdf", one_page_pdf("Made by tool"));
    const fs::path args = dir / "args.txt";
    const std::string tool =
        write_script("tool.sh", "printf '%s\\n' \"$@\" > '" + args.string() + "'\ncp '" +
                                    (dir / "made.pdf").string() + "' \"$3\"")
            .string();
    fs::create_directory(dir / "sub");
    // Not normalised, with shell syntax in the name: it must arrive exactly as sent.
    const std::string input = (dir / "sub" / ".." / "my paper; $(touch pwned) 'x'.caj").string();
    write_file(input, kCajHeader);

    const ConvertResult result = run(request_for(input, tool));
    const std::string output = (dir / "out" / "my paper; $(touch pwned) 'x'.pdf").string();
    EXPECT_EQ(result.outputs, std::vector<std::string>{output});
    EXPECT_EQ(read_file(args), input + "\n-o\n" + output + "\n");
    EXPECT_EQ(read_file(output), read_file(dir / "made.pdf"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "10 detecting CAJ format...", "30 trying PDF parser...",
                              "50 trying external caj2pdf tool...", "100 generated " + output}));
}

// A 64-byte span meets the size threshold and has both markers, so only its failure to open as a
// PDF can make the cut step pass it on.
TEST_F(Caj2PdfTest, ASpanThatIsNoPdfIsNotTakenForOne) {
    // Starts and ends like a PDF, but nothing in between opens: the other ways are tried.
    const fs::path input = write_input("fake.caj", kCajHeader + span_of_junk(64) + "tail");
    EXPECT_EQ(outcome(request_for(input)), kNotConfigured);
    EXPECT_FALSE(fs::exists(dir / "out" / "fake.pdf"));

    // With a tool configured, the same input falls through to the tool, whose file becomes the
    // result.
    const std::string made = one_page_pdf("From the tool");
    write_file(dir / "made.pdf", made);
    const std::string tool =
        write_script("tool.sh", "cp '" + (dir / "made.pdf").string() + "' \"$3\"").string();
    EXPECT_EQ(outcome(request_for(input, tool)), "CAJ → PDF: converted via external " + tool);
    EXPECT_EQ(read_file(dir / "out" / "fake.pdf"), made);
}

// An output left by an earlier run is removed before the tool runs, so a tool that writes nothing
// fails and the stale file is gone afterwards.
TEST_F(Caj2PdfTest, AnOlderOutputIsNotTakenForTheToolsResult) {
    const fs::path input = write_input("paper.caj", kCajHeader);
    const fs::path output = dir / "out" / "paper.pdf";
    fs::create_directories(output.parent_path());
    write_file(output, one_page_pdf("last week's run"));
    EXPECT_EQ(outcome(request_for(input, write_script("silent.sh", "exit 0").string())),
              "caj2pdf succeeded but output not found: " + output.string());
    EXPECT_FALSE(fs::exists(output));
}

// Exit codes are reported in decimal, a kill by its signal number and launch failures by the
// system's error text; exit 0 with no file at the output path is a failure of its own.
TEST_F(Caj2PdfTest, ReportsHowTheToolFailed) {
    const fs::path input = write_input("paper.caj", kCajHeader);
    const std::string output = (dir / "out" / "paper.pdf").string();
    const fs::path not_executable = write_input("plain.sh", "#!/bin/sh\nexit 0\n");
    // Puts a folder where folder.caj's output belongs, for the last check below.
    fs::create_directories(dir / "out" / "folder.pdf");

    struct Case {
        const char* name;
        std::string program;
        std::string expected;
    };
    const Case cases[] = {
        {"exit 1", write_script("fail1.sh", "exit 1"), "caj2pdf exited with code 1"},
        {"exit 200", write_script("fail200.sh", "exit 200"), "caj2pdf exited with code 200"},
        {"writes nothing", write_script("silent.sh", "exit 0"),
         "caj2pdf succeeded but output not found: " + output},
        {"killed", write_script("killed.sh", "kill -KILL $$"),
         "caj2pdf was terminated by signal 9"},
        {"not executable", not_executable.string(), "caj2pdf failed: Permission denied"},
        {"missing program", (dir / "nowhere").string(),
         "caj2pdf failed: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcome(request_for(input, c.program)), c.expected);
    }

    // A folder where the output belongs is not an output file.
    const fs::path folder_input = write_input("folder.caj", kCajHeader);
    EXPECT_EQ(outcome(request_for(folder_input, write_script("noop.sh", "exit 0").string())),
              "caj2pdf succeeded but output not found: " + (dir / "out" / "folder.pdf").string());
}

// Each failing step has its own text. The cases are no inputs, an absent input, an output folder
// under a plain file, and an input that is a folder. An output path taken by a folder gives
// "cannot write PDF" on the cut way and "cannot save PDF" on the parser way.
TEST_F(Caj2PdfTest, FailsWithTheStepsOwnMessage) {
    fs::create_directory(dir / "folder.caj");
    write_input("blocker", "a file, not a folder");
    fs::create_directories(dir / "out" / "embedded.pdf");
    fs::create_directories(dir / "out" / "parsed.pdf");
    const fs::path embedded = write_input("embedded.caj", kCajHeader + one_page_pdf("x"));
    const fs::path parsed = write_input("parsed.caj", without_end_marker(one_page_pdf("y")));

    ConvertRequest no_input = request_for(embedded);
    no_input.input.clear();
    ConvertRequest blocked = request_for(embedded);
    blocked.outputDir = (dir / "blocker" / "sub").string();

    const std::pair<ConvertRequest, std::string> cases[] = {
        {no_input, "missing input file"},
        {request_for(dir / "absent.caj"), "file not found: " + (dir / "absent.caj").string()},
        {blocked, "Not a directory"},
        {request_for(dir / "folder.caj"), "Is a directory"},
        {request_for(embedded), "cannot write PDF: Is a directory"},
        {request_for(parsed), "cannot save PDF: Is a directory"},
    };
    for (const auto& [request, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(outcome(request), expected);
    }
}

// Non-negative codes print in decimal; with the top bit set the code prints as 0x plus eight
// lowercase hex digits of its unsigned value, so -1 gives 0xffffffff.
TEST(FormatExitCode, DecimalUnlessTopBitIsSet) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {1, "1"},
        {255, "255"},
        {0x7FFFFFFF, "2147483647"},
        {static_cast<std::int32_t>(0xC0000005u), "0xc0000005"},
        {-1, "0xffffffff"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(format_exit_code(code), text);
}

}  // namespace
}  // namespace kestrova
