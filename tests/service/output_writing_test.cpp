/*
 * Tests how outputs reach disk through two functions. write_output_atomically gives a callback
 * another path to write and puts the result at the target only if the write completes.
 * write_output_at_free_name places output at a candidate name that no file or link yet holds. The
 * WriteFailureTest fixture then runs every writing converter in kWriters against three failures: a
 * full device, a file-size limit set by FileSizeLimit, and a read-only folder. For each it checks
 * the error text and that no partial file is left. names_in and os_text give sorted folder
 * listings and the system's message for an errc.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "core/common/atomic_output.hpp"
#include "core/common/cancel_flag.hpp"
#include "core/common/conversion_error.hpp"
#include "service/dispatcher.hpp"
#include "support/error_text.hpp"
#include "support/pdf_builder.hpp"

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Sorted, so a listing compares equal whatever order the directory returns its entries in.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The text std::error_code gives for a condition, which the tests expect converters to pass on in
// their errors.
std::string os_text(std::errc error) {
    return std::make_error_code(error).message();
}

// Writes beyond the limit fail with EFBIG, as on a full disk; the signal that would end the
// process is ignored for the while.
class FileSizeLimit {
  public:
    // Saves the current limits first so the destructor can restore them. SIGXFSZ is ignored before
    // the limit drops, and only the soft limit rlim_cur changes.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_handler_ = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the saved limit, then the handler that was in place before.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previous_handler_);
    }
    // Copying is deleted because a copy's destructor would restore the limit and handler a second
    // time.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_{};
    sighandler_t previous_handler_ = SIG_DFL;
};

TEST(AtomicOutputTest, ReplacesOnlyWhenTheWriteCompletes) {
    TempDir dir;
    const fs::path output = dir / "out.bin";
    testing::write_file(output, "old");

    // A writer that fails half way leaves the old file and no temporary file.
    const std::string error = testing::error_text_of([&] {
        // The callback writes to the path it is given and then throws. The error must come out
        // unchanged, and the target must keep its old bytes.
        write_output_atomically(output, [](const fs::path& path) {
            testing::write_file(path, "half");
            throw ConversionError("disk gone");
        });
    });
    EXPECT_EQ(error, "disk gone");
    EXPECT_EQ(testing::read_file(output), "old");
    // Only out.bin is left, so the half-written file at the other path was removed.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.bin"});

    // The old content stays readable while the new one is written.
    write_output_atomically(output, [&](const fs::path& path) {
        // The callback receives a path other than the target, and the target still reads old until
        // the callback returns.
        EXPECT_NE(path, output);
        EXPECT_EQ(testing::read_file(output), "old");
        testing::write_file(path, "new");
    });
    EXPECT_EQ(testing::read_file(output), "new");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.bin"});
}

TEST(AtomicOutputTest, FollowsLinksAndRefusesWhatCannotBeReplaced) {
    TempDir dir;
    fs::create_directory(dir / "real");
    testing::write_file(dir / "real/target.bin", "old");
    fs::create_symlink(dir / "real/target.bin", dir / "link.bin");
    // Writing through a symlink keeps the link as a link and puts the new content in the file it
    // points to.
    write_output_atomically(dir / "link.bin",
                            [](const fs::path& path) { testing::write_file(path, "new"); });
    EXPECT_TRUE(fs::is_symlink(dir / "link.bin"));
    EXPECT_EQ(testing::read_file(dir / "real/target.bin"), "new");

    fs::create_directory(dir / "folder.bin");
    // A directory at the target name is refused with the system's is-a-directory text. The listing
    // that follows shows nothing new was left beside it.
    EXPECT_EQ(testing::error_text_of([&] {
                  write_output_atomically(dir / "folder.bin", [](const fs::path& path) {
                      testing::write_file(path, "new");
                  });
              }),
              os_text(std::errc::is_a_directory));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"folder.bin", "link.bin", "real"}));
}

TEST(FreeNameOutputTest, ConcurrentWritersNeverShareAName) {
    TempDir dir;
    testing::write_file(dir / "doc.docx", "taken");
    fs::create_symlink(dir / "nowhere", dir / "doc_1.docx");  // a dangling link counts as taken
    // Candidate 0 is doc.docx and every k above 0 is doc_k.docx, so candidates 0 and 1 are both
    // taken before the runs start.
    const auto candidate = [&](unsigned long long k) {
        return k == 0 ? dir / "doc.docx" : dir / ("doc_" + std::to_string(k) + ".docx");
    };
    std::vector<std::future<fs::path>> runs;
    for (int i = 0; i < 8; ++i) {
        // Eight threads race for names at once, each writing content that names its own index.
        runs.push_back(std::async(std::launch::async, [&, i] {
            return write_output_at_free_name(candidate, [i](const fs::path& path) {
                testing::write_file(path, "run " + std::to_string(i));
            });
        }));
    }
    std::set<fs::path> placed;
    std::set<std::string> contents;
    for (auto& run : runs) {
        const fs::path path = run.get();
        placed.insert(path);
        contents.insert(testing::read_file(path));
    }
    // Eight distinct paths and eight distinct contents, with none at the two names taken
    // beforehand.
    EXPECT_EQ(placed.size(), 8u);
    EXPECT_EQ(contents.size(), 8u);  // no run replaced another's file
    EXPECT_EQ(placed.count(dir / "doc.docx") + placed.count(dir / "doc_1.docx"), 0u);
    EXPECT_EQ(testing::read_file(dir / "doc.docx"), "taken");

    // Cut at its NUL this name is the folder itself, which always exists.
    EXPECT_EQ(testing::error_text_of([&] {
                  // The candidate function returns this same NUL-embedded name for every k, and
                  // the expected error is the system's invalid-argument text.
                  write_output_at_free_name(
                      [&](unsigned long long) { return dir / std::string("\0.docx", 6); },
                      [](const fs::path& path) { testing::write_file(path, "x"); });
              }),
              os_text(std::errc::invalid_argument));

    // A write that fails or stops takes no name and leaves no temporary file.
    EXPECT_EQ(testing::error_text_of([&] {
                  write_output_at_free_name(candidate, [](const fs::path& path) {
                      testing::write_file(path, "half");
                      throw ConversionCancelled();
                  });
              }),
              kCancelledText);
    // Ten entries: doc.docx, the dangling doc_1.docx and the eight runs' files. This shows the
    // cancelled write added nothing.
    EXPECT_EQ(names_in(dir.path()).size(), 10u);
}

// Every converter that writes, with a request whose output is `output` in folder "out".
struct Writer {
    const char* feature;
    const char* input;   // file name of the input fixture
    const char* output;  // name of the file it writes
    const char* prefix;  // before the OS text in its error
    bool os_text;        // false: the writer's own error text
};
// Of these writers, only pdf2excel reports its own error text instead of the system message, and
// only caj2pdf puts a prefix before that message.
const Writer kWriters[] = {
    {"pdf2word", "doc.pdf", "doc.docx", "", true},
    {"pdf2excel", "doc.pdf", "doc.xlsx", "", false},
    {"pdf2ppt", "doc.pdf", "doc.pptx", "", true},
    {"pdf2cad", "doc.pdf", "doc.dxf", "", true},
    {"pdf2scan", "doc.pdf", "doc_scanned.pdf", "", true},
    {"pdf2ocr", "doc.pdf", "doc_ocr.pdf", "", true},
    {"cad2pdf", "doc.dxf", "doc.pdf", "", true},
    {"caj2pdf", "doc.caj", "doc.pdf", "cannot write PDF: ", true},
    {"pdfsplit", "doc.pdf", "doc_part1.pdf", "", true},
    {"pdfmerge", "doc.pdf", "merged.pdf", "", true},
};

class WriteFailureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string pdf = testing::make_text_pdf(
            {{{"Quarterly report", "Revenue grew in every region", "Costs stayed flat"}}});
        testing::write_file(dir_ / "doc.pdf", pdf);
        testing::write_file(dir_ / "doc.caj", pdf);  // a bare PDF takes the CAJ container way
        testing::write_file(dir_ / "doc.dxf",
                            "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n"
                            "120\n21\n80\n31\n0\n0\nENDSEC\n0\nEOF\n");
        fs::create_directory(out_);
    }

    ConvertAnswer run(const Writer& writer) {
        const std::string input = (dir_ / writer.input).string();
        std::vector<std::string> inputs{input};
        // pdfmerge gets the same file twice because it needs two inputs.
        if (std::string(writer.feature) == "pdfmerge") inputs.push_back(input);
        return run_conversion(ConvertRequest{writer.feature, inputs, out_.string(), {}, {}},
                              [](const ProgressEvent&) {});
    }

    TempDir dir_;
    // Built after dir_ by declaration order; SetUp creates the folder.
    fs::path out_ = dir_ / "out";
};

TEST_F(WriteFailureTest, OutputOntoAFullDeviceIsAnErrorAnswer) {
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.feature);
        const fs::path link = out_ / writer.output;
        // The expected output name is made a link to /dev/full, so writing through the link fails
        // with the no-space error.
        fs::create_symlink("/dev/full", link);
        const ConvertAnswer answer = run(writer);
        if (std::string(writer.feature) == "pdf2word") {
            // A name that exists is never written to: the document goes next to it.
            ASSERT_TRUE(answer.ok()) << answer.error;
            EXPECT_EQ(answer.result->outputs,
                      std::vector<std::string>{(out_ / "doc_1.docx").string()});
        } else {
            ASSERT_FALSE(answer.ok());
            if (writer.os_text) {
                EXPECT_EQ(answer.error, writer.prefix + os_text(std::errc::no_space_on_device));
            }
            // The link is still the only entry and still points to /dev/full, so a failed write
            // neither replaced it nor left another file.
            EXPECT_EQ(names_in(out_), std::vector<std::string>{writer.output});
            EXPECT_EQ(fs::read_symlink(link), "/dev/full");
        }
        // A fresh, empty folder for the next writer.
        fs::remove_all(out_);
        fs::create_directory(out_);
    }
}

TEST_F(WriteFailureTest, ADiskFullMidWriteKeepsTheOldFileAndLeavesNoPart) {
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.feature);
        // pdf2word writes at a free name rather than replacing, so it gets no earlier file, and a
        // failed write must leave its folder empty.
        const bool never_overwrites = std::string(writer.feature) == "pdf2word";
        if (!never_overwrites) testing::write_file(out_ / writer.output, "previous");
        ConvertAnswer answer;
        {
            // The limit lives in this scope, so it and the signal handler are restored before any
            // assertion runs.
            const FileSizeLimit limit(256);
            answer = run(writer);
        }
        ASSERT_FALSE(answer.ok());
        if (writer.os_text) {
            EXPECT_EQ(answer.error, writer.prefix + os_text(std::errc::file_too_large));
        }
        if (never_overwrites) {
            EXPECT_TRUE(names_in(out_).empty());
        } else {
            EXPECT_EQ(names_in(out_), std::vector<std::string>{writer.output});
            EXPECT_EQ(testing::read_file(out_ / writer.output), "previous");
        }
        fs::remove_all(out_);
        fs::create_directory(out_);
    }
}

TEST_F(WriteFailureTest, ReadOnlyFolderIsAnErrorAnswer) {
    // Root bypasses permission bits, so the write would not be refused.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    for (const Writer& writer : kWriters) {
        SCOPED_TRACE(writer.feature);
        // Read and execute only: the folder can be listed but nothing can be created in it.
        fs::permissions(out_, fs::perms::owner_read | fs::perms::owner_exec);
        const ConvertAnswer answer = run(writer);
        // Write access is restored before asserting, so the next writer and the folder's removal
        // are not blocked by a failed check.
        fs::permissions(out_, fs::perms::owner_all);
        ASSERT_FALSE(answer.ok());
        if (writer.os_text) {
            EXPECT_EQ(answer.error, writer.prefix + os_text(std::errc::permission_denied));
        }
        EXPECT_TRUE(names_in(out_).empty());
    }
}

}  // namespace
}  // namespace kestrova
