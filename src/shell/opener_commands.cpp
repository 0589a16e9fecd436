/*
 * Registers open_url as a main-thread command. It checks that "url" is a string with an http,
 * https, mailto or tel scheme, then answers only when the system's handler reports success or
 * failure. A rejected URL is answered at once with an error.
 */
#include "shell/opener_commands.hpp"

#include <memory>
#include <utility>

#include "shell/open_with_default.hpp"
#include "shell/origin.hpp"

namespace kestrova::shell {

void register_opener_commands(CommandRegistry& registry) {
    registry.add("open_url", MainThreadCommand([](const CommandCall& call, Responder responder) {
                     const auto url = string_arg(call.args, "url");
                     if (!url) {
                         return responder.answer(CommandOutcome::error(
                             invalid_arg(call.name, "url", "expected a string")));
                     }
                     if (!is_external_link(*url)) {
                         return responder.answer(CommandOutcome::error("url not allowed: " + *url));
                     }
                     // The shared_ptr keeps the lambda copyable, as std::function needs, while one
                     // Responder answers.
                     auto shared = std::make_shared<Responder>(std::move(responder));
                     open_uri_with_default(*url, [shared](std::optional<std::string> failure) {
                         shared->answer(failure ? CommandOutcome::error(*failure)
                                                : CommandOutcome::value(nullptr));
                     });
                 }));
}

}  // namespace kestrova::shell
