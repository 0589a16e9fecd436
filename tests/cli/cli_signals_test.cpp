// A signal mid-run: the CLI stops the conversion, cleans up and exits 128 + the signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/pdf_builder.hpp"

// The parent's environment, passed unchanged to the child by posix_spawn.
extern char** environ;

namespace kestrova {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The defaults mark a run that could not be started: exit_code -1 and no signal sent.
struct Outcome {
    int exit_code = -1;
    std::string errors;
    bool signalled_mid_run = false;
};

// Starts the CLI with --events, sends the signal once the converter itself has reported, and
// waits for the process. The signals start at their default action whatever the test inherited.
Outcome run_and_signal(const std::vector<std::string>& cli_args, int signal_number,
                       const fs::path& errors_file) {
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout goes to the pipe's write end and the child closes the read end; stderr
    // opens errors_file, truncated on each run.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, errors_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigset_t none;
    sigemptyset(&none);
    // Resets SIGINT and SIGTERM to their default action and clears the child's signal mask, since
    // ignored dispositions and a blocked mask would otherwise carry over exec from the test
    // runner.
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> argv{KESTROVA_CLI_PATH};
    argv.insert(argv.end(), cli_args.begin(), cli_args.end());
    argv.push_back("--events");
    std::vector<char*> args;
    // arg.data() gives the writable char* that posix_spawn takes; argv must stay alive until the
    // spawn returns.
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent closes its write end so read() returns 0 once the child exits.
    close(out[1]);
    Outcome outcome;
    if (rc != 0) {
        close(out[0]);
        return outcome;
    }

    // Line 1 is the start event; line 2 on come from the converter.
    std::string text;
    int lines = 0;
    char buffer[4096];
    // Counts newlines across reads. At three lines, meaning at least two from the converter, and
    // with no "status":"done" event seen yet, the signal is sent once. Reading then goes on to EOF
    // to drain the pipe.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        for (ssize_t i = 0; i < n; ++i) lines += buffer[i] == '\n';
        text.append(buffer, static_cast<std::size_t>(n));
        if (!outcome.signalled_mid_run && lines >= 3 &&
            text.find("\"status\":\"done\"") == std::string::npos) {
            kill(pid, signal_number);
            outcome.signalled_mid_run = true;
        }
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A normal exit gives its own status; death by a signal maps to 128 + the signal number, so
    // SIGTERM (15) gives 143 and SIGINT (2) gives 130.
    outcome.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.errors = testing::read_file(errors_file);
    return outcome;
}

TEST(CliSignalsTest, ASignalMidRunLeavesNothingAndExitsWithItsStatus) {
    TempDir dir;
    // Long enough that the run is still going when the signal lands.
    std::vector<testing::TextPage> pages;
    // 400 pages of two lines each.
    for (int p = 0; p < 400; ++p) {
        pages.push_back({{"Page " + std::to_string(p) + " first line", "and a second line"}});
    }
    testing::write_file(dir / "long.pdf", testing::make_text_pdf(pages));
    const std::string input = (dir / "long.pdf").string();
    struct Case {
        std::vector<std::string> args;
        int signal_number;
        int exit_code;
    };
    const Case cases[] = {
        {{"pdf2word", input, "--option", "layout=faithful"}, SIGTERM, 143},
        {{"pdf2excel", input}, SIGINT, 130},
        {{"pdf2excel", input, "--option", "layout=faithful"}, SIGTERM, 143},
        {{"pdf2scan", input}, SIGTERM, 143},
    };
    int k = 0;
    for (const Case& c : cases) {
        // The argument count tells the two pdf2excel cases apart.
        SCOPED_TRACE(c.args.front() + " " + std::to_string(c.args.size()));
        // Each case gets its own output folder, so leftovers from one case cannot affect the next.
        const fs::path out = dir / ("out" + std::to_string(k++));
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", out.string()});
        const Outcome outcome = run_and_signal(args, c.signal_number, dir / "errors.txt");
        // If no signal was sent mid-run, the remaining checks would prove nothing, so the case
        // stops here.
        ASSERT_TRUE(outcome.signalled_mid_run);
        EXPECT_EQ(outcome.exit_code, c.exit_code);
        // Standard error must hold only the single cancellation line.
        EXPECT_EQ(outcome.errors, "已取消\n");
        // The output folder may exist but must hold nothing.
        EXPECT_TRUE(!fs::exists(out) || fs::is_empty(out));
    }
}

}  // namespace
}  // namespace kestrova
