/*
 * Starts child programs with posix_spawnp, feeding a string to their standard input and collecting
 * standard output through two pipes. The helpers on top ask fontconfig, pdftotext and qpdf about
 * fonts and PDF files. A separate thread writes stdin while the calling thread reads stdout, so
 * the two pipes cannot block each other.
 */
#include "support/process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kestrova::testing {
namespace {

// Owns one descriptor; reset closes it early and sets -1, so the destructor does not close it a
// second time.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
    void reset() {
        if (fd >= 0) close(fd);
        fd = -1;
    }
};

}  // namespace

CommandResult run_command(const std::vector<std::string>& argv, const std::string& stdin_text) {
    int out_pipe[2];
    int in_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(in_pipe) != 0) throw std::runtime_error("pipe failed");
    Fd out_read{out_pipe[0]}, out_write{out_pipe[1]}, in_read{in_pipe[0]}, in_write{in_pipe[1]};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_read.fd, 0);
    posix_spawn_file_actions_adddup2(&actions, out_write.fd, 1);
    // The child must not hold the parent's ends; otherwise it would never see end of file on its
    // stdin.
    posix_spawn_file_actions_addclose(&actions, out_read.fd);
    posix_spawn_file_actions_addclose(&actions, in_write.fd);

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // A program that cannot be started gives exit code 127 and no output, not an exception; the Fd
    // members still close all four ends.
    if (rc != 0) return {127, {}};
    // The parent drops its copy of the stdout write end, or the read loop below would never reach
    // end of file.
    out_write.reset();
    in_read.reset();

    std::thread feeder([&] {
        std::size_t written = 0;
        while (written < stdin_text.size()) {
            ssize_t n =
                write(in_write.fd, stdin_text.data() + written, stdin_text.size() - written);
            // A write error, such as a child that exits without reading, ends feeding early.
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
        in_write.reset();
    });
    CommandResult result;
    std::array<char, 65536> buffer;
    for (ssize_t n; (n = read(out_read.fd, buffer.data(), buffer.size())) > 0;) {
        result.output.append(buffer.data(), static_cast<std::size_t>(n));
    }
    feeder.join();
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by signal 9 reports 128 + 9 = 137.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

bool have_chinese_face() {
    // Any line of output counts as a face being present.
    return !run_command({"fc-list", ":lang=zh-cn", "file"}).output.empty();
}

bool have_program(const std::string& name) {
    if (name.find('/') != std::string::npos) return std::filesystem::exists(name);
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string paths = path;
    std::size_t start = 0;
    // For PATH "/usr/bin:/bin" this tries "/usr/bin/name" and then "/bin/name"; the <= also tries
    // an empty final entry.
    while (start <= paths.size()) {
        std::size_t stop = paths.find(':', start);
        if (stop == std::string::npos) stop = paths.size();
        if (access((paths.substr(start, stop - start) + "/" + name).c_str(), X_OK) == 0)
            return true;
        start = stop + 1;
    }
    return false;
}

std::string pdftotext(const std::string& path, int page) {
    std::vector<std::string> argv{"pdftotext", "-layout"};
    if (page > 0) {
        argv.insert(argv.end(), {"-f", std::to_string(page), "-l", std::to_string(page)});
    }
    // "-" sends the text to stdout, where run_command captures it.
    argv.insert(argv.end(), {path, "-"});
    return run_command(argv).output;
}

int pdf_page_count(const std::string& path) {
    const auto result = run_command({"qpdf", "--show-npages", path});
    // -1 stands for a failed qpdf run; otherwise the leading number of the output is the count.
    return result.exit_code == 0 ? std::stoi(result.output) : -1;
}

bool qpdf_check_ok(const std::string& path) {
    return run_command({"qpdf", "--check", path}).exit_code == 0;
}

}  // namespace kestrova::testing
