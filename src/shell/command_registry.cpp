/*
 * Maps command names to handlers and refuses a second registration of one name. Helpers read
 * string arguments and format argument errors.
 */
#include "shell/command_registry.hpp"

#include <stdexcept>

namespace kestrova::shell {

void CommandRegistry::add(std::string name, CommandHandler handler) {
    // emplace keeps the first handler, so a duplicate name throws instead of replacing it.
    if (!handlers_.emplace(name, std::move(handler)).second) {
        throw std::logic_error("command registered twice: " + name);
    }
}

const CommandHandler* CommandRegistry::find(std::string_view name) const {
    auto it = handlers_.find(name);
    return it == handlers_.end() ? nullptr : &it->second;
}

std::optional<std::string> string_arg(const nlohmann::json& args, std::string_view key) {
    if (!args.is_object()) return std::nullopt;
    auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::string invalid_arg(std::string_view command, std::string_view key, std::string_view why) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
           "`: " + std::string(why);
}

}  // namespace kestrova::shell
