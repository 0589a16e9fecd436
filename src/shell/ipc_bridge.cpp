/*
 * Connects one web view's page to the command registry. The constructor injects the bridge script
 * at document start and registers a script-message handler with reply; each message is checked for
 * page origin, shape, permission, a known name and valid JSON args, then run on the worker pool or
 * on the main thread. Replies and events both pass through the one MainThreadQueue, so they reach
 * the page in the order they were posted. The view's destroy signal clears view_, after which
 * commands are refused and events are dropped.
 */
#include "shell/ipc_bridge.hpp"

#include <exception>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "core/common/wire_json.hpp"
#include "shell/glib_ptr.hpp"

namespace kestrova::shell {
namespace {

constexpr const char* kHandlerName = "kestrova";
constexpr const char* kBridgeResource = "/com/kestrova/app/shell/bridge.js";

// Merges the lambdas into one visitor for std::visit over the handler variant.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};

// Encodes text as a quoted, escaped JSON string literal: a"b becomes "a\"b".
std::string json_string(std::string_view text) {
    return to_wire_text(nlohmann::json(text));
}

// A reply the page is waiting for; answered once, on the main thread.
class PendingReply {
  public:
    // Takes its own references on the reply and the JS context, so both stay valid after the
    // signal handler returns, until the queued send runs.
    PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)), context_(ref_object(context)) {}
    ~PendingReply() { webkit_script_message_reply_unref(reply_); }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;

    // Builds the envelope as text: on success outcome.text is spliced in as already-encoded JSON,
    // on failure it is encoded as a string. Example: ok with text 42 gives {"ok":true,"value":42};
    // error boom gives {"ok":false,"error":"boom"}. The page receives this as a JS string.
    void send(const CommandOutcome& outcome) {
        const std::string text = outcome.ok
                                     ? R"({"ok":true,"value":)" + outcome.text + "}"
                                     : R"({"ok":false,"error":)" + json_string(outcome.text) + "}";
        GObjectPtr<JSCValue> value(jsc_value_new_string(context_.get(), text.c_str()));
        webkit_script_message_reply_return_value(reply_, value.get());
    }

  private:
    WebKitScriptMessageReply* reply_;
    GObjectPtr<JSCContext> context_;
};

// Empty when the property is absent or not a string, so args sent as an object rather than JSON
// text make the message malformed.
std::optional<std::string> string_property(JSCValue* object, const char* name) {
    GObjectPtr<JSCValue> value(jsc_value_object_get_property(object, name));
    if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
    GCharPtr text(jsc_value_to_string(value.get()));
    return std::string(text.get());
}

// The script comes from the GResource bundle compiled into the executable; a missing entry makes
// the bridge constructor throw.
std::string bridge_script() {
    GBytesPtr data(g_resources_lookup_data(kBridgeResource, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr));
    if (!data) throw std::runtime_error("the IPC bridge script is missing from the executable");
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(g_bytes_get_data(data.get(), &size));
    return std::string(bytes, size);
}

}  // namespace

IpcBridge::IpcBridge(WebKitWebView* view, const UiLocation& location,
                     const WindowPermissions& permissions, const CommandRegistry& commands,
                     MainThreadQueue& main_queue, WorkerPool& pool)
    : view_(view),
      manager_(webkit_web_view_get_user_content_manager(view)),
      location_(location),
      permissions_(permissions),
      commands_(commands),
      main_queue_(main_queue),
      pool_(pool) {
    const std::string source = bridge_script();
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager_, script);
    // The content manager holds its own reference to the script, so ours is released at once.
    webkit_user_script_unref(script);

    // Connect before registering, so no message can arrive unhandled.
    const std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
    message_handler_id_ =
        g_signal_connect(manager_, signal.c_str(), G_CALLBACK(&IpcBridge::on_script_message), this);
    if (!webkit_user_content_manager_register_script_message_handler_with_reply(
            manager_, kHandlerName, nullptr)) {
        throw std::runtime_error("cannot register the IPC message handler");
    }
    destroy_handler_id_ =
        g_signal_connect(view_, "destroy", G_CALLBACK(&IpcBridge::on_view_destroyed), this);
}

// The destroy handler is disconnected only while the view lives; once destroyed, view_ is null.
IpcBridge::~IpcBridge() {
    disconnect_handler(manager_, message_handler_id_);
    if (view_) disconnect_handler(view_, destroy_handler_id_);
}

void IpcBridge::on_view_destroyed(GtkWidget*, gpointer self) {
    auto* bridge = static_cast<IpcBridge*>(self);
    bridge->view_ = nullptr;
}

gboolean IpcBridge::on_script_message(WebKitUserContentManager*, JSCValue* message,
                                      WebKitScriptMessageReply* reply, gpointer self) {
    static_cast<IpcBridge*>(self)->handle_message(message, reply);
    return TRUE;  // answered later, through the reply we keep
}

// Judges by the view's current URI, not by the message's sender; a view with no URI, or a
// destroyed one, never counts as ours.
bool IpcBridge::page_is_ours() const {
    if (!view_) return false;
    const char* uri = webkit_web_view_get_uri(view_);
    return uri != nullptr && same_origin(uri, location_.origin);
}

void IpcBridge::handle_message(JSCValue* message, WebKitScriptMessageReply* raw_reply) {
    // Shared ownership lets finish be copied into a worker task or a Responder while all copies
    // answer through the same reply.
    auto reply = std::make_shared<PendingReply>(raw_reply, jsc_value_get_context(message));
    // Replies travel through the same queue as events, behind the events of their call. The
    // reply moves along, so its last reference always goes away on the main thread.
    auto finish = [this, reply](CommandOutcome outcome) mutable {
        main_queue_.post(
            [reply = std::move(reply), outcome = std::move(outcome)] { reply->send(outcome); });
    };

    if (!page_is_ours()) {
        return finish(CommandOutcome::error("commands are served only to the application's page"));
    }
    const auto name = jsc_value_is_object(message) ? string_property(message, "cmd") : std::nullopt;
    const auto args_text = name ? string_property(message, "args") : std::nullopt;
    if (!name || !args_text) return finish(CommandOutcome::error("malformed command message"));
    // Permission is checked before the lookup, so a name the window may not use gets the
    // permission error even if no such command exists.
    if (!permissions_.allows(*name))
        return finish(CommandOutcome::error(not_allowed_message(*name)));
    const CommandHandler* handler = commands_.find(*name);
    if (!handler) return finish(CommandOutcome::error("command not found: " + *name));

    // The call carries the name, the raw args text, the parsed args filled in below, and an event
    // sink bound to this bridge so the command can send events while it runs.
    CommandCall call{*name, *args_text, {}, event_sink()};
    try {
        call.args = nlohmann::json::parse(call.args_text);
    } catch (const std::exception& e) {
        return finish(CommandOutcome::error(e.what()));
    }

    std::visit(Overloaded{
                   [&](const WorkerCommand& run) {
                       // The call moves into the worker task; an exception there becomes an error
                       // reply, so the page still gets an answer.
                       pool_.submit([run, call = std::move(call), finish]() mutable {
                           CommandOutcome outcome;
                           try {
                               outcome = run(call);
                           } catch (const std::exception& e) {
                               outcome = CommandOutcome::error(e.what());
                           }
                           finish(std::move(outcome));
                       });
                   },
                   [&](const MainThreadCommand& run) {
                       // A main-thread command answers through the Responder when ready; if it
                       // throws, the error is only logged and no error reply is sent from here.
                       try {
                           run(call, Responder(finish));
                       } catch (const std::exception& e) {
                           std::cerr << "[shell] command " << call.name << " failed: " << e.what()
                                     << '\n';
                       }
                   },
               },
               *handler);
}

// The strings move into the task, so emit may be called from any thread; payload_json must already
// be JSON text.
void IpcBridge::emit(std::string event, std::string payload_json) {
    main_queue_.post([this, event = std::move(event), payload = std::move(payload_json)] {
        deliver(event, payload);
    });
}

EventSink IpcBridge::event_sink() {
    return [this](std::string event, std::string payload) {
        emit(std::move(event), std::move(payload));
    };
}

void IpcBridge::deliver(const std::string& event, const std::string& payload_json) {
    // Events are for our page only; a foreign page never receives them.
    if (!page_is_ours()) return;
    // The payload is spliced unquoted as a JS expression, and the guard makes the call a no-op
    // until the page has defined the receiver.
    const std::string script = "window.__KESTROVA_IPC_DELIVER__&&window.__KESTROVA_IPC_DELIVER__(" +
                               json_string(event) + "," + payload_json + ");";
    // No callback is passed, so the result and any script error are discarded.
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace kestrova::shell
