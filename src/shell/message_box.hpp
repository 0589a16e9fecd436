#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace kestrova::shell {

enum class MessageKind { info, warning, error };

// Shows a native message box without blocking the main loop; on_closed runs once it is
// dismissed.
void show_message_box(GtkWindow* parent, const std::string& title, const std::string& message,
                      MessageKind kind, std::function<void()> on_closed);

}  // namespace kestrova::shell
