#pragma once

#include <gtk/gtk.h>

#include "shell/window_handle.hpp"

namespace kestrova::shell {

// Watches the mouse on the web view for the window itself: records the held button that a
// window move starts from, and, because the window has no system border, resizes it from a
// thin band along its edges.
class PointerTracker {
  public:
    PointerTracker(GtkWidget* view, WindowHandle& window);
    ~PointerTracker();
    PointerTracker(const PointerTracker&) = delete;
    PointerTracker& operator=(const PointerTracker&) = delete;

  private:
    static gboolean on_press(GtkWidget* view, GdkEventButton* event, gpointer self);
    static gboolean on_release(GtkWidget* view, GdkEventButton* event, gpointer self);
    static gboolean on_motion(GtkWidget* view, GdkEventMotion* event, gpointer self);
    // The window edge under (x, y) of the view, when resizing is possible there.
    bool edge_at(double x, double y, GdkWindowEdge& edge) const;

    GtkWidget* view_;
    WindowHandle& window_;
    gulong handler_ids_[3] = {};
    bool showing_edge_cursor_ = false;
};

}  // namespace kestrova::shell
