#include "shell/window_commands.hpp"

#include <functional>
#include <utility>

namespace kestrova::shell {
namespace {

MainThreadCommand window_action(WindowHandle& handle, std::function<void(WindowHandle&)> act) {
    return [&handle, act = std::move(act)](const CommandCall&, Responder responder) {
        if (handle.window != nullptr) act(handle);
        responder.answer(CommandOutcome::value(nullptr));
    };
}

void start_dragging(WindowHandle& handle) {
    // Only from a press that is still held: the page asks on mousedown, and the reply may
    // come after the button was already let go. The press is used up, because the page
    // gets no mouseup once the window manager has taken the pointer.
    if (!handle.held_press) return;
    const PointerPress press = *handle.held_press;
    handle.held_press.reset();
    gtk_window_begin_move_drag(handle.window, static_cast<gint>(press.button), press.root_x,
                               press.root_y, press.time);
}

}  // namespace

void register_window_commands(CommandRegistry& registry, WindowHandle& window) {
    registry.add("window_minimize",
                 window_action(window, [](WindowHandle& h) { gtk_window_iconify(h.window); }));
    registry.add("window_toggle_maximize", window_action(window, [](WindowHandle& h) {
                     if (gtk_window_is_maximized(h.window)) {
                         gtk_window_unmaximize(h.window);
                     } else {
                         gtk_window_maximize(h.window);
                     }
                 }));
    // {force: true} closes even while a conversion runs: the page has asked and cancelled it.
    registry.add(
        "window_close", MainThreadCommand([&window](const CommandCall& call, Responder responder) {
            const auto it = call.args.is_object() ? call.args.find("force") : call.args.end();
            const bool force = it != call.args.end() && it->is_boolean() && it->get<bool>();
            if (window.window != nullptr) {
                if (force) window.close_confirmed = true;
                gtk_window_close(window.window);
            }
            responder.answer(CommandOutcome::value(nullptr));
        }));
    registry.add("window_start_dragging", window_action(window, &start_dragging));
}

}  // namespace kestrova::shell
