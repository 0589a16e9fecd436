/*
 * Relays GTK drag-and-drop on the web view to the page as drag events, while the view keeps its
 * own handling of the drop. The four signal handlers share one per-drag state: the drag context
 * being followed, the paths read from its URI list, whether "enter" went out, and the last pointer
 * position. "enter" waits until the drag data arrives so that it can carry paths; later motion
 * sends "over", and a drop adds the paths to the chosen files and sends "drop". A drag-leave is
 * deferred to an idle callback because GTK emits it just before drag-drop, so a drop or a return
 * of the pointer can cancel it.
 */
#include "shell/drop_relay.hpp"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>

#include "core/common/files.hpp"
#include "core/common/text.hpp"
#include "core/common/wire_json.hpp"
#include "shell/glib_ptr.hpp"

namespace kestrova::shell {

// The ids go into handler_ids_ so the destructor can disconnect exactly these four handlers; each
// handler receives this object as raw user data.
DropRelay::DropRelay(GtkWidget* view, EventSink emit, ChosenFiles& chosen)
    : view_(view), emit_(std::move(emit)), chosen_(chosen) {
    // Connected before the view's own handlers, which still run: we only watch.
    handler_ids_ = {
        g_signal_connect(view_, "drag-motion", G_CALLBACK(&DropRelay::on_motion), this),
        g_signal_connect(view_, "drag-data-received", G_CALLBACK(&DropRelay::on_data_received),
                         this),
        g_signal_connect(view_, "drag-leave", G_CALLBACK(&DropRelay::on_leave), this),
        g_signal_connect(view_, "drag-drop", G_CALLBACK(&DropRelay::on_drop), this),
    };
}

DropRelay::~DropRelay() {
    // A leave still scheduled would otherwise run on_leave_settled on a destroyed object.
    if (pending_leave_) g_source_remove(pending_leave_);
    for (gulong& id : handler_ids_) disconnect_handler(view_, id);
}

std::vector<std::string> DropRelay::paths_from_uris(const gchar* const* uris) {
    std::vector<std::string> paths;
    for (; uris != nullptr && *uris != nullptr; ++uris) {
        gchar* raw_host = nullptr;
        // The path and the host come back newly allocated, so each goes into an owning pointer
        // that frees it.
        GCharPtr path(g_filename_from_uri(*uris, &raw_host, nullptr));
        GCharPtr host(raw_host);
        // file://otherhost/x names a file on another machine, not our /x.
        const bool local = !host || *host == '\0' ||
                           g_ascii_strcasecmp(host.get(), "localhost") == 0 ||
                           g_ascii_strcasecmp(host.get(), g_get_host_name()) == 0;
        if (path && local && g_path_is_absolute(path.get())) {
            // Made valid UTF-8 here because the paths later go into a JSON payload.
            paths.push_back(to_valid_utf8(path.get()));
        }
    }
    return paths;
}

// Keeps input order. A path that is not a folder, including one that no longer exists, stays in
// place; a folder is replaced in place by its sorted regular files. Example: [/a/x.pdf, /docs],
// with /docs holding b.pdf, a.pdf and sub/, gives [/a/x.pdf, /docs/a.pdf, /docs/b.pdf].
std::vector<std::string> DropRelay::with_folders_opened(const std::vector<std::string>& paths) {
    namespace fs = std::filesystem;
    std::vector<std::string> result;
    for (const std::string& path : paths) {
        std::error_code ec;
        if (!fs::is_directory(fs::path(path), ec)) {
            result.push_back(path);
            continue;
        }
        // The files directly inside, by name; subfolders are not entered. An unreadable folder
        // adds nothing.
        std::vector<std::string> inside;
        // Construction and each increment report through ec; an error partway through ends the
        // listing but keeps the files gathered before it.
        for (fs::directory_iterator it(fs::path(path), ec), end; !ec && it != end;
             it.increment(ec)) {
            std::error_code type_ec;
            // An entry whose type cannot be read is left out.
            if (it->is_regular_file(type_ec)) inside.push_back(path_to_utf8(it->path()));
        }
        // Orders by byte value, so B.pdf sorts before a.pdf.
        std::sort(inside.begin(), inside.end());
        result.insert(result.end(), inside.begin(), inside.end());
    }
    return result;
}

// Repeated signals for the same drag keep the state; a new context first drops the previous drag's
// paths and "enter" flag, so one drag's paths never carry into another.
void DropRelay::begin(GdkDragContext* context) {
    if (context == context_) return;
    reset();
    context_ = context;
}

// Leaves dropped_ and pending_leave_ untouched; x_ and y_ keep the last position.
void DropRelay::reset() {
    context_ = nullptr;
    paths_.clear();
    entered_ = false;
}

void DropRelay::send(const char* kind, bool with_paths) {
    nlohmann::json payload{
        {"paths", with_paths ? nlohmann::json(paths_) : nlohmann::json::array()},
        {"position", {{"x", x_}, {"y", y_}}},
    };
    emit_(std::string("kestrova://drag-") + kind, to_wire_text(payload));
}

gboolean DropRelay::on_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint,
                              gpointer self) {
    auto* relay = static_cast<DropRelay*>(self);
    // Motion for a drag already dropped is ignored, so the drop is not followed by a fresh "over".
    if (context == relay->dropped_) return FALSE;
    if (relay->pending_leave_) {  // left and came back within one turn of the loop
        g_source_remove(relay->pending_leave_);
        relay->pending_leave_ = 0;
    }
    relay->begin(context);
    relay->x_ = x;
    relay->y_ = y;
    // "enter" waits for the drag data, so that it can name the files.
    if (relay->entered_) relay->send("over", true);
    // Returning FALSE lets the emission continue to the view's own handler.
    return FALSE;
}

void DropRelay::on_data_received(GtkWidget*, GdkDragContext* context, gint, gint,
                                 GtkSelectionData* data, guint, guint, gpointer self) {
    auto* relay = static_cast<DropRelay*>(self);
    // Data the view fetches for the dropped drag after the drop is ignored, so it cannot restart
    // the drag or resend "enter".
    if (context == relay->dropped_) return;
    GStrvPtr uris(gtk_selection_data_get_uris(data));
    if (!uris) return;  // another of the view's formats
    relay->begin(context);
    // Each arrival replaces the paths rather than adding to them.
    relay->paths_ = with_folders_opened(paths_from_uris(uris.get()));
    if (!relay->entered_) {
        relay->entered_ = true;
        relay->send("enter", true);
    }
}

void DropRelay::on_leave(GtkWidget*, GdkDragContext*, guint, gpointer self) {
    auto* relay = static_cast<DropRelay*>(self);
    // A leave with no drag being followed, or with a leave already scheduled, schedules nothing.
    if (relay->context_ == nullptr || relay->pending_leave_) return;
    // The idle callback runs only after the current signal emissions return, which gives
    // drag-motion or drag-drop the chance to remove it first.
    relay->pending_leave_ = g_idle_add(&DropRelay::on_leave_settled, relay);
}

gboolean DropRelay::on_leave_settled(gpointer self) {
    auto* relay = static_cast<DropRelay*>(self);
    relay->pending_leave_ = 0;
    // A drag whose data never arrived sent no "enter", so it sends no "leave" either.
    if (relay->entered_) relay->send("leave", false);
    relay->reset();
    return G_SOURCE_REMOVE;
}

gboolean DropRelay::on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint,
                            gpointer self) {
    auto* relay = static_cast<DropRelay*>(self);
    if (relay->pending_leave_) {  // that leave was the drop's own
        g_source_remove(relay->pending_leave_);
        relay->pending_leave_ = 0;
    }
    relay->begin(context);
    relay->x_ = x;
    relay->y_ = y;
    // Without data, "enter" goes out now with whatever paths_ holds, possibly none, so the page
    // sees it before "drop".
    if (!relay->entered_) relay->send("enter", true);
    relay->chosen_.add(relay->paths_);
    relay->send("drop", true);
    relay->reset();
    // Set after reset, which does not touch dropped_; signals for this context are ignored from
    // now on until another drop replaces it.
    relay->dropped_ = context;
    return FALSE;
}

}  // namespace kestrova::shell
