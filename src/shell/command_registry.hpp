#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/common/wire_json.hpp"

namespace kestrova::shell {

// What a command answers: the JSON text of its value, or its error text.
struct CommandOutcome {
    bool ok = false;
    std::string text;

    static CommandOutcome value(const nlohmann::json& value) { return {true, to_wire_text(value)}; }
    static CommandOutcome value_text(std::string json_text) { return {true, std::move(json_text)}; }
    static CommandOutcome error(std::string message) { return {false, std::move(message)}; }
};

// Sends one event to the page; callable from any thread, delivered in call order.
using EventSink = std::function<void(std::string event, std::string payload_json)>;

struct CommandCall {
    std::string name;
    std::string args_text;  // the argument object exactly as the page sent it
    nlohmann::json args;    // the same, parsed
    EventSink emit;
};

// Answers a main-thread command once, possibly later (after a dialog closes). Dropping it
// unanswered answers with an error, so the page's promise always settles.
class Responder {
  public:
    explicit Responder(std::function<void(CommandOutcome)> finish) : finish_(std::move(finish)) {}
    Responder(Responder&& other) noexcept : finish_(std::exchange(other.finish_, nullptr)) {}
    Responder& operator=(Responder&&) = delete;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    ~Responder() {
        if (finish_) finish_(CommandOutcome::error("command ended without an answer"));
    }

    void answer(CommandOutcome outcome) {
        if (!finish_) return;
        auto finish = std::move(finish_);
        finish_ = nullptr;
        finish(std::move(outcome));
    }

  private:
    std::function<void(CommandOutcome)> finish_;
};

// Runs on a thread of the shell's pool and may take as long as it needs.
using WorkerCommand = std::function<CommandOutcome(const CommandCall&)>;
// Runs on the GTK main thread (it touches widgets) and answers through the responder.
using MainThreadCommand = std::function<void(const CommandCall&, Responder)>;
using CommandHandler = std::variant<WorkerCommand, MainThreadCommand>;

class CommandRegistry {
  public:
    void add(std::string name, CommandHandler handler);
    const CommandHandler* find(std::string_view name) const;

  private:
    std::map<std::string, CommandHandler, std::less<>> handlers_;
};

// Reads a string argument; nullopt when missing or of another type.
std::optional<std::string> string_arg(const nlohmann::json& args, std::string_view key);
// "invalid args `{key}` for command `{name}`: {why}".
std::string invalid_arg(std::string_view command, std::string_view key, std::string_view why);

}  // namespace kestrova::shell
