#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

#include "shell/chosen_files.hpp"
#include "shell/command_registry.hpp"

namespace kestrova::shell {

// Tells the page about files dragged onto the view: "kestrova://drag-enter", "-over",
// "-drop" and "-leave", each with {"paths": [...], "position": {"x", "y"}}. The view fetches
// the drag data while the pointer moves, not at the drop, so the paths are taken from that
// data as it arrives and handed over when the files are dropped. The view keeps its own
// handling; it cannot navigate to a dropped file because the navigation guard refuses it.
// Dropped files join the files the user chose.
class DropRelay {
  public:
    DropRelay(GtkWidget* view, EventSink emit, ChosenFiles& chosen);
    ~DropRelay();
    DropRelay(const DropRelay&) = delete;
    DropRelay& operator=(const DropRelay&) = delete;

    // Absolute local paths of the file: URIs in a text/uri-list; other URIs are skipped.
    static std::vector<std::string> paths_from_uris(const gchar* const* uris);
    // A dropped folder stands for the files directly inside it; other paths stay as they are.
    static std::vector<std::string> with_folders_opened(const std::vector<std::string>& paths);

  private:
    static gboolean on_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint,
                              gpointer self);
    static void on_data_received(GtkWidget*, GdkDragContext* context, gint, gint,
                                 GtkSelectionData* data, guint, guint, gpointer self);
    static void on_leave(GtkWidget*, GdkDragContext* context, guint, gpointer self);
    static gboolean on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint,
                            gpointer self);
    static gboolean on_leave_settled(gpointer self);

    void send(const char* kind, bool with_paths);
    void begin(GdkDragContext* context);
    void reset();

    GtkWidget* view_;
    EventSink emit_;
    ChosenFiles& chosen_;
    std::vector<gulong> handler_ids_;

    // Compared only, never used: the drag in progress, and the one just dropped (the view may
    // still fetch its data after the drop).
    GdkDragContext* context_ = nullptr;
    GdkDragContext* dropped_ = nullptr;
    std::vector<std::string> paths_;
    bool entered_ = false;  // "enter" sent for this drag
    gint x_ = 0;
    gint y_ = 0;
    guint pending_leave_ = 0;  // source id: GTK sends drag-leave before drag-drop
};

}  // namespace kestrova::shell
