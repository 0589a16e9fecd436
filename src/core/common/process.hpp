#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// Exit codes in decimal; codes with the top bit set (Windows status codes) as "0x" hex.
std::string format_exit_code(std::int32_t code);

}  // namespace kestrova
