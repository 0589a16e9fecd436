#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/cancel_flag.hpp"

namespace kestrova {

// How a child program ended: its exit code, or the signal that killed it (POSIX only).
struct ProcessExit {
    enum class Kind { exited, signaled };
    Kind kind = Kind::exited;
    std::int32_t value = 0;  // exit code or signal number

    bool success() const { return kind == Kind::exited && value == 0; }
};

// Starts the program directly (no shell; a name without a folder is looked up on PATH) with
// the arguments, sharing this process's environment and standard streams, and waits for it
// without a time limit. Throws std::system_error when it cannot be started or awaited.
ProcessExit run_program(const std::string& program, const std::vector<std::string>& args);

// How a watched child is held: it may run for time_limit, it is stopped when cancel is set, and
// its standard output and error go to the log file (created or emptied) instead of ours.
struct WatchedRun {
    std::chrono::milliseconds time_limit{0};
    const CancelFlag* cancel = nullptr;
    std::filesystem::path log;
};

// How a watched child ended; no exit when it ran past its time limit and was killed.
struct WatchedExit {
    std::optional<ProcessExit> exit;
    bool timed_out() const { return !exit.has_value(); }
};

// Starts the program like run_program, reading nothing, in a process group of its own, so that
// a time-out or a cancel kills it together with every helper it started. A cancel throws
// ConversionCancelled once the group is gone. Throws std::system_error when it cannot be
// started or awaited.
WatchedExit run_program_watched(const std::string& program, const std::vector<std::string>& args,
                                const WatchedRun& limits);

// The first executable file of that name in the folders of PATH, if any.
std::optional<std::filesystem::path> find_on_path(std::string_view name);

// Exit codes in decimal; codes with the top bit set (Windows status codes) as "0x" hex.
std::string format_exit_code(std::int32_t code);

}  // namespace kestrova
