// Robustness run of extract_page_texts over the outside corpus. Slow, so it runs only when
// KESTROVA_CORPUS_RUN is set:
//   KESTROVA_CORPUS_RUN=1 build/tests/kestrova_page_text_tests --gtest_filter='CorpusRun.*'
// Each file is read in a child process, so a crash or a hang shows as such instead of ending
// the run.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "core/common/conversion_error.hpp"
#include "core/page_text/object_text_reader.hpp"
#include "core/page_text/page_text.hpp"

namespace kestrova {
namespace {

// Seconds a child may go without writing its outcome or exiting before it is killed.
constexpr int kTimeLimitSeconds = 60;

// seconds is wall time from just before the fork until the child has been reaped.
struct FileRun {
    std::string outcome;  // "ok", "error: ...", "crash: ...", "timeout"
    std::string stderr_text;
    double seconds = 0;
};

// Reads until end of file or a read error. End of file comes only once every write end is closed,
// which for these pipes means the child has exited.
std::string read_all(int fd) {
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, n);
    return out;
}

using Reader = PageText (*)(const std::string& path);

// Runs the full extraction with the Word profile: the primary extractor, with the object-level
// reader behind it.
PageText whole_pipeline(const std::string& path) {
    return extract_page_texts(path, kWordProfile);
}
// Calls the object-level reader directly, skipping the primary extractor.
PageText fallback_alone(const std::string& path) {
    return read_page_texts_by_objects(path, true);
}

// Each file runs in a forked child whose standard error goes into error_pipe. The child reports
// its outcome text through result_pipe and leaves with _exit, which skips destructors and atexit
// handlers copied from the test process. Only ConversionError yields "error: "; other
// std::exception types yield "exception: ", which the caller counts as a failure. Anything else
// thrown ends the child without a report.
FileRun run_one(const std::string& path, Reader reader) {
    int result_pipe[2];
    int error_pipe[2];
    if (pipe(result_pipe) != 0 || pipe(error_pipe) != 0) throw std::runtime_error("pipe failed");
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        close(result_pipe[0]);
        close(error_pipe[0]);
        dup2(error_pipe[1], STDERR_FILENO);
        std::string outcome;
        try {
            const PageText texts = reader(path);
            outcome = "ok";
        } catch (const ConversionError& error) {
            outcome = std::string("error: ") + error.what();
        } catch (const std::exception& error) {
            outcome = std::string("exception: ") + error.what();
        }
        // If the report cannot be written, the child exits with code 3 and the parent reads an
        // empty outcome.
        if (write(result_pipe[1], outcome.data(), outcome.size()) < 0) _exit(3);
        _exit(0);
    }
    // The parent closes its copies of the write ends, so its reads can reach end of file once the
    // child is gone.
    close(result_pipe[1]);
    close(error_pipe[1]);

    FileRun run;
    pollfd watch{result_pipe[0], POLLIN, 0};
    // poll also returns when the child exits without writing, since the pipe then hangs up. Only a
    // return of 0, nothing within 60 s, counts as a timeout. In that case SIGKILL closes the
    // child's pipe ends, which lets the reads below finish.
    if (poll(&watch, 1, kTimeLimitSeconds * 1000) == 0) {
        kill(pid, SIGKILL);
        run.outcome = "timeout";
    }
    const std::string outcome = read_all(result_pipe[0]);
    run.stderr_text = read_all(error_pipe[0]);
    close(result_pipe[0]);
    close(error_pipe[0]);
    int status = 0;
    // Reaping the child gives its exit status and leaves no zombie behind.
    waitpid(pid, &status, 0);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A timeout stays as reported. Otherwise a death by signal becomes, say, "crash: signal 11",
    // and a normal exit uses the child's own text.
    if (run.outcome.empty()) {
        run.outcome =
            WIFSIGNALED(status) ? "crash: signal " + std::to_string(WTERMSIG(status)) : outcome;
    }
    return run;
}

// Messages name the file; the grouping should not.
std::string group_of(std::string outcome, const std::string& path) {
    for (std::size_t at; (at = outcome.find(path)) != std::string::npos;) {
        outcome.replace(at, path.size(), "{file}");
    }
    return outcome;
}

// Skipped unless KESTROVA_CORPUS_RUN is set. It collects every regular .pdf file under the
// corpus's pdf folder at any depth, sorts them so the order and the report stay stable, and needs
// at least one.
void run_corpus(Reader reader) {
    if (!std::getenv("KESTROVA_CORPUS_RUN")) GTEST_SKIP() << "set KESTROVA_CORPUS_RUN to run";
    const std::filesystem::path root = std::filesystem::path(KESTROVA_CORPUS_DIR) / "pdf";
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && entry.path().extension() == ".pdf") {
            files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    // groups counts each failing outcome, and fallbacks each diagnostic line, after file paths
    // have been replaced.
    std::map<std::string, int> groups;
    std::map<std::string, int> fallbacks;  // diagnostic lines of primary failures
    int successes = 0;
    double slowest = 0;
    std::string slowest_file;
    for (const std::string& path : files) {
        const FileRun run = run_one(path, reader);
        if (run.outcome == "ok") {
            ++successes;
        } else {
            ++groups[group_of(run.outcome, path)];
        }
        // Crashes, timeouts and "exception: " outcomes fail the test; clear errors do not.
        EXPECT_TRUE(run.outcome == "ok" || run.outcome.starts_with("error: "))
            << path << ": " << run.outcome;
        // Only the one diagnostic line of a primary failure may reach standard error.
        const bool quiet =
            run.stderr_text.empty() || (run.stderr_text.starts_with("[pdf_to_word] ") &&
                                        run.stderr_text.find('\n') == run.stderr_text.size() - 1);
        EXPECT_TRUE(quiet) << path << " wrote: " << run.stderr_text;
        if (!run.stderr_text.empty()) {
            // Drops the final character, the newline of a quiet line, before grouping.
            ++fallbacks[group_of(run.stderr_text.substr(0, run.stderr_text.size() - 1), path)];
        }
        // Tracks the single slowest file, timeouts included, for the closing report.
        if (run.seconds > slowest) {
            slowest = run.seconds;
            slowest_file = path;
        }
    }
    // The report goes to stdout and does not affect the test result.
    std::cout << "files: " << files.size() << "\nsuccesses: " << successes << "\nerrors:\n";
    for (const auto& [message, count] : groups)
        std::cout << "  " << count << "  " << message << "\n";
    std::cout << "primary failures (fallback used):\n";
    for (const auto& [line, count] : fallbacks) std::cout << "  " << count << "  " << line << "\n";
    std::cout << "slowest: " << slowest_file << " (" << slowest << " s)\n";
}

TEST(CorpusRun, EveryFileEndsInTextOrAClearError) {
    run_corpus(whole_pipeline);
}

// The object-level reader meets few of these files behind the primary extractor; this puts
// every one of them through it.
TEST(CorpusRun, FallbackAloneEndsInTextOrAClearError) {
    run_corpus(fallback_alone);
}

}  // namespace
}  // namespace kestrova
