#include "shell/open_item.hpp"

#include "core/common/text.hpp"

namespace kestrova::shell {

CommandOutcome cmd_open_item(const CommandCall& call, const Opener& open) {
    const auto path = string_arg(call.args, "path");
    if (!path) return CommandOutcome::error(invalid_arg(call.name, "path", "expected a string"));
    if (is_blank(*path)) return CommandOutcome::error("路径为空");
    // The path goes over exactly as received: a name may really begin or end with spaces.
    if (auto failure = open(*path)) return CommandOutcome::error("无法打开：" + *failure);
    return CommandOutcome::value(nullptr);
}

}  // namespace kestrova::shell
