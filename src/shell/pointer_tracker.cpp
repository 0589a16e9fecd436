/*
 * Turns pointer events on the web view into window moves and resizes for a window with no system
 * border. The constructor enables press, release and motion events and connects three handlers,
 * which the destructor disconnects by their stored ids. A primary press inside the edge band
 * starts a GTK resize drag and is hidden from the page. Any other press is stored in the shared
 * WindowHandle's held_press, and every release clears it. Motion with the primary button up shows
 * a resize cursor over the band and restores the cursor after leaving it. edge_at finds no edge
 * while the window is unknown, not resizable or maximized.
 */
#include "shell/pointer_tracker.hpp"

#include "shell/glib_ptr.hpp"

namespace kestrova::shell {
namespace {

// For a view 800 wide, x below 5 is the west band and x from 795 up is the east band.
constexpr double kResizeBand = 5.0;  // pixels along each edge

// Maps an edge to a standard cursor name for gdk_cursor_new_from_name.
const char* cursor_name(GdkWindowEdge edge) {
    switch (edge) {
        case GDK_WINDOW_EDGE_NORTH_WEST:
            return "nw-resize";
        case GDK_WINDOW_EDGE_NORTH:
            return "n-resize";
        case GDK_WINDOW_EDGE_NORTH_EAST:
            return "ne-resize";
        case GDK_WINDOW_EDGE_WEST:
            return "w-resize";
        case GDK_WINDOW_EDGE_EAST:
            return "e-resize";
        case GDK_WINDOW_EDGE_SOUTH_WEST:
            return "sw-resize";
        case GDK_WINDOW_EDGE_SOUTH:
            return "s-resize";
        case GDK_WINDOW_EDGE_SOUTH_EAST:
            return "se-resize";
    }
    // Reached only for a value outside the listed edges.
    return "default";
}

}  // namespace

PointerTracker::PointerTracker(GtkWidget* view, WindowHandle& window)
    : view_(view), window_(window) {
    // The view gets none of these events unless their masks are added.
    gtk_widget_add_events(
        view_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
    handler_ids_[0] =
        g_signal_connect(view_, "button-press-event", G_CALLBACK(&PointerTracker::on_press), this);
    handler_ids_[1] = g_signal_connect(view_, "button-release-event",
                                       G_CALLBACK(&PointerTracker::on_release), this);
    handler_ids_[2] = g_signal_connect(view_, "motion-notify-event",
                                       G_CALLBACK(&PointerTracker::on_motion), this);
}

PointerTracker::~PointerTracker() {
    for (gulong& id : handler_ids_) disconnect_handler(view_, id);
}

bool PointerTracker::edge_at(double x, double y, GdkWindowEdge& edge) const {
    // Resizing is not possible without a window, on a fixed-size window or on a maximized one.
    if (window_.window == nullptr || !gtk_window_get_resizable(window_.window) ||
        gtk_window_is_maximized(window_.window)) {
        return false;
    }
    const double width = gtk_widget_get_allocated_width(view_);
    const double height = gtk_widget_get_allocated_height(view_);
    const bool west = x < kResizeBand;
    const bool east = x >= width - kResizeBand;
    const bool north = y < kResizeBand;
    const bool south = y >= height - kResizeBand;
    // Corners are tested first, so (2, 2) gives NORTH_WEST rather than NORTH.
    if (north && west)
        edge = GDK_WINDOW_EDGE_NORTH_WEST;
    else if (north && east)
        edge = GDK_WINDOW_EDGE_NORTH_EAST;
    else if (south && west)
        edge = GDK_WINDOW_EDGE_SOUTH_WEST;
    else if (south && east)
        edge = GDK_WINDOW_EDGE_SOUTH_EAST;
    else if (north)
        edge = GDK_WINDOW_EDGE_NORTH;
    else if (south)
        edge = GDK_WINDOW_EDGE_SOUTH;
    else if (west)
        edge = GDK_WINDOW_EDGE_WEST;
    else if (east)
        edge = GDK_WINDOW_EDGE_EAST;
    else
        return false;
    return true;
}

gboolean PointerTracker::on_press(GtkWidget*, GdkEventButton* event, gpointer self) {
    auto* tracker = static_cast<PointerTracker*>(self);
    // Double and triple clicks arrive with other event types; they are passed to the page
    // untouched.
    if (event->type != GDK_BUTTON_PRESS) return FALSE;
    GdkWindowEdge edge;
    if (event->button == GDK_BUTTON_PRIMARY && tracker->edge_at(event->x, event->y, edge)) {
        // GTK takes the drag start in root coordinates, that is, on the screen.
        gtk_window_begin_resize_drag(
            tracker->window_.window, edge, static_cast<gint>(event->button),
            static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
        return TRUE;  // the page does not see a press that resizes the window
    }
    // Every other press is recorded, whatever its button, including a primary press outside the
    // band.
    tracker->window_.held_press = PointerPress{event->button, static_cast<gint>(event->x_root),
                                               static_cast<gint>(event->y_root), event->time};
    return FALSE;
}

gboolean PointerTracker::on_release(GtkWidget*, GdkEventButton*, gpointer self) {
    // Any release clears the held press; FALSE still lets the page see the release.
    static_cast<PointerTracker*>(self)->window_.held_press.reset();
    return FALSE;
}

gboolean PointerTracker::on_motion(GtkWidget* view, GdkEventMotion* event, gpointer self) {
    auto* tracker = static_cast<PointerTracker*>(self);
    // While the primary button is held, the cursor is left alone, so a selection dragged across
    // the band is not disturbed.
    if ((event->state & GDK_BUTTON1_MASK) != 0) return FALSE;  // a drag inside the page
    GdkWindowEdge edge;
    GdkWindow* window = gtk_widget_get_window(view);
    if (tracker->edge_at(event->x, event->y, edge)) {
        // A cursor is created on every motion inside the band; GObjectPtr drops this reference,
        // and the GdkWindow keeps its own.
        GObjectPtr<GdkCursor> cursor(
            gdk_cursor_new_from_name(gtk_widget_get_display(view), cursor_name(edge)));
        gdk_window_set_cursor(window, cursor.get());
        tracker->showing_edge_cursor_ = true;
        // TRUE hides motion over the band from the page.
        return TRUE;
    }
    // Resets only after this tracker set a cursor, so motion elsewhere leaves the cursor alone.
    if (tracker->showing_edge_cursor_) {
        gdk_window_set_cursor(window, nullptr);
        tracker->showing_edge_cursor_ = false;
    }
    return FALSE;
}

}  // namespace kestrova::shell
