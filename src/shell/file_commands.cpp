/*
 * Serves the fs_exists command: checks a list of paths against the file system and answers one
 * boolean per path, in the same order.
 */
#include "shell/file_commands.hpp"

#include <filesystem>
#include <system_error>

namespace kestrova::shell {

CommandOutcome paths_exist(const CommandCall& call) {
    // Args that are not an object, or lack "paths", fall to end() and fail the array check.
    const auto paths = call.args.is_object() ? call.args.find("paths") : call.args.end();
    if (paths == call.args.end() || !paths->is_array()) {
        return CommandOutcome::error(invalid_arg(call.name, "paths", "expected an array"));
    }
    nlohmann::json found = nlohmann::json::array();
    for (const auto& path : *paths) {
        // One non-string entry fails the whole call; no partial answer is sent.
        if (!path.is_string()) {
            return CommandOutcome::error(invalid_arg(call.name, "paths", "expected strings"));
        }
        const std::string text = path.get<std::string>();
        // An error (no permission to look, a name too long) counts as not there.
        std::error_code error;
        // An empty path is answered false without asking the file system. Example: {"paths":
        // ["/tmp", ""]} gives [true, false] when /tmp exists.
        found.push_back(!text.empty() &&
                        std::filesystem::exists(std::filesystem::path(text), error) && !error);
    }
    return CommandOutcome::value(found);
}

void register_file_commands(CommandRegistry& registry) {
    registry.add("fs_exists", WorkerCommand(&paths_exist));
}

}  // namespace kestrova::shell
