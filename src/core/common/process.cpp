#include "core/common/process.hpp"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

extern char** environ;

namespace kestrova {

ProcessExit run_program(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv_storage;
    argv_storage.reserve(args.size() + 1);
    argv_storage.push_back(program);
    argv_storage.insert(argv_storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(argv_storage.size() + 1);
    for (std::string& arg : argv_storage) argv.push_back(arg.data());
    argv.push_back(nullptr);

    // No file actions: the child keeps our standard streams.
    pid_t pid = 0;
    if (const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
        rc != 0) {
        throw std::system_error(rc, std::generic_category());
    }

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::system_error(errno, std::generic_category());
    }
    if (WIFSIGNALED(status)) return {ProcessExit::Kind::signaled, WTERMSIG(status)};
    return {ProcessExit::Kind::exited, WEXITSTATUS(status)};
}

std::string format_exit_code(std::int32_t code) {
    const auto bits = static_cast<std::uint32_t>(code);
    if ((bits & 0x80000000u) == 0) return std::to_string(code);
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", bits);
    return text;
}

}  // namespace kestrova
