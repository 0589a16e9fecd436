// A small window that offers the files named on its command line as a drag source, so a
// test can drop real files onto kestrova with xdotool. Prints "ready" once it is mapped.
#include <gtk/gtk.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The URIs built in main live on main's stack for the whole gtk_main loop, so the pointer handed
// to the signal handler stays valid while drags happen.
struct DragFiles {
    std::vector<std::string> uris;
};

// Builds the null-terminated char pointer array that gtk_selection_data_set_uris expects. The
// pointers refer into the stored strings.
void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint,
                      gpointer user_data) {
    const auto* files = static_cast<const DragFiles*>(user_data);
    std::vector<gchar*> uris;
    for (const auto& uri : files->uris) uris.push_back(const_cast<gchar*>(uri.c_str()));
    uris.push_back(nullptr);
    gtk_selection_data_set_uris(data, uris.data());
}

// Flushing makes "ready" reach a reader on a pipe at once. Returning FALSE lets other map-event
// handlers run too.
gboolean on_mapped(GtkWidget*, GdkEvent*, gpointer) {
    std::puts("ready");
    std::fflush(stdout);
    return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    DragFiles files;
    for (int i = 1; i < argc; ++i) {
        // Relative paths are resolved against the current directory, so each stored entry is an
        // absolute file URI.
        GFile* file = g_file_new_for_commandline_arg(argv[i]);
        gchar* uri = g_file_get_uri(file);
        files.uris.emplace_back(uri);
        g_free(uri);
        g_object_unref(file);
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), 120, 120);
    // An undecorated window of fixed default size at the screen origin puts the drag handle at a
    // predictable place.
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(box), gtk_label_new("drag me"));
    gtk_container_add(GTK_CONTAINER(window), box);

    // Offering only URI targets means a drop receives the files as a URI list.
    GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_uri_targets(targets, 0);
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_source_set_target_list(box, targets);
    gtk_target_list_unref(targets);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(&on_drag_data_get), &files);
    g_signal_connect(window, "map-event", G_CALLBACK(&on_mapped), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(&gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
