/*
 * Runs external programs through posix_spawnp, either plainly, waiting without a limit, or
 * watched. A watched run sends its output to a log and runs in a group of its own; it is polled
 * until it exits, times out or is cancelled, and the whole group is killed at the end. Small RAII
 * wrappers own the argument, file-action and attribute objects, so every exit path releases them.
 * The file also searches PATH for an executable and formats exit codes for display.
 */
#include "core/common/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

extern char** environ;

namespace kestrova {
namespace {

// posix_spawn wants writable C strings; the storage lives as long as the vector of pointers.
class Argv {
  public:
    // The pointers are taken only after every string is in storage_ and point into those strings,
    // so the Argv must outlive the spawn call that reads them.
    Argv(const std::string& program, const std::vector<std::string>& args) {
        storage_.reserve(args.size() + 1);
        storage_.push_back(program);
        storage_.insert(storage_.end(), args.begin(), args.end());
        pointers_.reserve(storage_.size() + 1);
        for (std::string& arg : storage_) pointers_.push_back(arg.data());
        pointers_.push_back(nullptr);
    }
    char* const* get() { return pointers_.data(); }

  private:
    std::vector<std::string> storage_;
    std::vector<char*> pointers_;
};

[[noreturn]] void throw_errno(int code) {
    throw std::system_error(code, std::generic_category());
}

ProcessExit exit_of(int status) {
    // A child ended by a signal reports that signal; otherwise the exit status is reported.
    if (WIFSIGNALED(status)) return {ProcessExit::Kind::signaled, WTERMSIG(status)};
    return {ProcessExit::Kind::exited, WEXITSTATUS(status)};
}

int wait_blocking(pid_t pid) {
    int status = 0;
    // EINTR only means a signal interrupted the wait, so the wait is retried; any other failure
    // throws.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw_errno(errno);
    }
    return status;
}

class SpawnFileActions {
  public:
    SpawnFileActions() {
        if (const int rc = posix_spawn_file_actions_init(&actions_); rc != 0) throw_errno(rc);
    }
    ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;

    void open(int fd, const char* path, int flags) {
        // A log file the child creates gets mode 0600, reduced by the umask.
        if (const int rc = posix_spawn_file_actions_addopen(&actions_, fd, path, flags, 0600);
            rc != 0) {
            throw_errno(rc);
        }
    }
    void dup(int from, int to) {
        if (const int rc = posix_spawn_file_actions_adddup2(&actions_, from, to); rc != 0) {
            throw_errno(rc);
        }
    }
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_{};
};

class SpawnAttributes {
  public:
    SpawnAttributes() {
        if (const int rc = posix_spawnattr_init(&attr_); rc != 0) throw_errno(rc);
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    void own_process_group() {
        if (const int rc = posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETPGROUP); rc != 0) {
            throw_errno(rc);
        }
        // Group id 0 makes the child's group id equal its own pid, which is what lets kill(-pid)
        // reach it and every helper it starts.
        if (const int rc = posix_spawnattr_setpgroup(&attr_, 0); rc != 0) throw_errno(rc);
    }
    posix_spawnattr_t* get() { return &attr_; }

  private:
    posix_spawnattr_t attr_{};
};

// Kills the group and reaps its leader, so no child outlives the run that started it.
void kill_group(pid_t pid) {
    ::kill(-pid, SIGKILL);
    wait_blocking(pid);
}

}  // namespace

ProcessExit run_program(const std::string& program, const std::vector<std::string>& args) {
    Argv argv(program, args);
    // No file actions: the child keeps our standard streams.
    pid_t pid = 0;
    // Null attributes leave the child in this process's own process group.
    if (const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.get(), environ);
        rc != 0) {
        throw_errno(rc);
    }
    return exit_of(wait_blocking(pid));
}

WatchedExit run_program_watched(const std::string& program, const std::vector<std::string>& args,
                                const WatchedRun& limits) {
    Argv argv(program, args);
    SpawnFileActions actions;
    actions.open(STDIN_FILENO, "/dev/null", O_RDONLY);
    actions.open(STDOUT_FILENO, limits.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
    // Stderr becomes a duplicate of the log descriptor, so both streams share one file offset and
    // appear in the log in the order they were written.
    actions.dup(STDOUT_FILENO, STDERR_FILENO);
    SpawnAttributes attributes;
    attributes.own_process_group();

    pid_t pid = 0;
    if (const int rc = posix_spawnp(&pid, program.c_str(), actions.get(), attributes.get(),
                                    argv.get(), environ);
        rc != 0) {
        throw_errno(rc);
    }

    // Polling keeps this free of signal handlers, which belong to the process, not to a run.
    constexpr auto kPoll = std::chrono::milliseconds(20);
    // A zero time_limit still gives one look: a child that has already exited is reported, and
    // otherwise it is killed on the first pass.
    const auto deadline = std::chrono::steady_clock::now() + limits.time_limit;
    while (true) {
        // Looked at without reaping, so the group id stays ours until its helpers are killed.
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
            if (errno != EINTR) throw_errno(errno);
        } else if (info.si_pid == pid) {
            // Helpers the program left running would hold its files open after we return.
            ::kill(-pid, SIGKILL);
            // Even on a normal exit the group is killed, then the leader is reaped; the exit
            // reported is the leader's own status.
            return {exit_of(wait_blocking(pid))};
        }
        // Cancellation and the deadline are checked about every 20 ms, so a cancel is noticed
        // within one poll plus the time to kill and reap.
        if (limits.cancel && limits.cancel->requested()) {
            kill_group(pid);
            throw ConversionCancelled();
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill_group(pid);
            return {std::nullopt};
        }
        std::this_thread::sleep_for(kPoll);
    }
}

std::optional<std::filesystem::path> find_on_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    // A name containing a slash is a path rather than something to look up, so it gets no answer
    // here, as do an empty name and an unset PATH.
    if (!path || name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    std::string_view folders(path);
    while (true) {
        // Example: PATH "/usr/bin::/bin" tries /usr/bin, then ".", then /bin, stopping at the
        // first regular file we may execute.
        const std::size_t colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        // An empty entry means the current folder, as the shell reads it.
        const std::filesystem::path candidate =
            std::filesystem::path(folder.empty() ? "." : std::string(folder)) / std::string(name);
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec) &&
            ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (colon == std::string_view::npos) return std::nullopt;
        folders.remove_prefix(colon + 1);
    }
}

std::string format_exit_code(std::int32_t code) {
    const auto bits = static_cast<std::uint32_t>(code);
    // Negative codes print as the hex of their bits: -1 gives "0xffffffff", while 1 gives "1".
    if ((bits & 0x80000000u) == 0) return std::to_string(code);
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", bits);
    return text;
}

}  // namespace kestrova
