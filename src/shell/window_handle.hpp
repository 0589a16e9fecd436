#pragma once

#include <gtk/gtk.h>

#include <optional>

namespace kestrova::shell {

// The last mouse button pressed on the web view: a window move must start from a real press.
struct PointerPress {
    guint button = 0;
    gint root_x = 0;
    gint root_y = 0;
    guint32 time = 0;
};

// What the window and dialog commands act on. Filled in when the window exists; main thread
// only.
struct WindowHandle {
    GtkWindow* window = nullptr;
    std::optional<PointerPress> held_press;  // set while a button is down on the view
    bool close_confirmed = false;            // the page agreed to close during a conversion
};

// Sent to the page when the window is asked to close while a conversion runs.
inline constexpr const char* kCloseRequestedEvent = "kestrova://close-requested";

}  // namespace kestrova::shell
