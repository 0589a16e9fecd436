/*
 * Builds and owns the application window: a web view with its own content manager and settings,
 * wrapped by the IPC bridge, navigation guard, drop relay and pointer tracker, inside an
 * undecorated top-level window. Construction order matters: the relay takes the bridge's event
 * sink, and the pointer tracker gets the shared handle after the window is set in it. The
 * destructor tears the helpers down before the bridge and destroys the window only if GTK has not
 * already done so. A close request is held back while a conversion runs so the page can confirm
 * it.
 */
#include "shell/main_window.hpp"

#include "app_info.hpp"
#include "shell/message_box.hpp"
#include "shell/web_context.hpp"

namespace kestrova::shell {
namespace {

constexpr int kWidth = 1180;
constexpr int kHeight = 760;
constexpr int kMinWidth = 960;
constexpr int kMinHeight = 600;
constexpr const char* kLogoResource = "/com/kestrova/app/ui/kestrova.svg";
constexpr int kLogoSize = 256;

// Developer tools follow the development flag alone; console output to stdout is on for
// development or automation runs.
GObjectPtr<WebKitSettings> view_settings(bool development, bool automation) {
    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    webkit_settings_set_enable_developer_extras(settings.get(), development);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(),
                                                                development || automation);
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    // Software drawing: where no usable GL is present (virtual machines, remote or virtual X
    // displays) the composited path leaves the window blank, and this page does not need it.
    webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    return settings;
}

// The logo for the window and the taskbar: the theme icon `make install` puts in place, else
// the copy inside the embedded UI (a build run from its folder).
void set_window_icon(GtkWindow* window) {
    // The icon name is set in every case; the embedded logo is added only when the theme lacks
    // that name.
    gtk_window_set_icon_name(window, app_info::identifier);
    if (gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), app_info::identifier)) return;
    GErrorOut error;
    // A failed load leaves just the icon name; the error is discarded.
    GObjectPtr<GdkPixbuf> logo(gdk_pixbuf_new_from_resource_at_scale(kLogoResource, kLogoSize,
                                                                     kLogoSize, TRUE, error.out()));
    if (logo) gtk_window_set_icon(window, logo.get());
}

}  // namespace

MainWindow::MainWindow(const MainWindowSetup& setup) : setup_(setup) {
    context_ = create_web_context();
    content_manager_.reset(webkit_user_content_manager_new());
    const auto settings = view_settings(setup_.location.development, setup_.automation);
    // g_object_ref_sink claims the floating reference, so view_ owns the widget apart from the
    // window that will hold it. Automation is given here because it is a construct-only property.
    view_.reset(WEBKIT_WEB_VIEW(g_object_ref_sink(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager",
                     content_manager_.get(), "settings", settings.get(),
                     "is-controlled-by-automation", setup_.automation ? TRUE : FALSE, nullptr))));
    GtkWidget* view_widget = GTK_WIDGET(view_.get());

    // Built before the drop relay, which needs the bridge's event sink.
    bridge_ = std::make_unique<IpcBridge>(view_.get(), setup_.location, setup_.permissions,
                                          setup_.commands, setup_.main_queue, setup_.pool);
    navigation_guard_ = std::make_unique<NavigationGuard>(view_.get(), setup_.location.origin);
    drop_relay_ = std::make_unique<DropRelay>(view_widget, bridge_->event_sink(), setup_.chosen);
    // No id is kept; the destructor removes this handler along with every other handler on the
    // view that has this as data.
    g_signal_connect(view_.get(), "script-dialog", G_CALLBACK(&MainWindow::on_script_dialog), this);

    // The extra reference keeps window_ a valid pointer after GTK destroys the window, until this
    // object lets go.
    window_.reset(GTK_WIDGET(g_object_ref(gtk_window_new(GTK_WINDOW_TOPLEVEL))));
    auto* window = GTK_WINDOW(window_.get());
    gtk_window_set_title(window, app_info::window_title);
    gtk_window_set_default_size(window, kWidth, kHeight);
    GdkGeometry minimum{};
    minimum.min_width = kMinWidth;
    minimum.min_height = kMinHeight;
    gtk_window_set_geometry_hints(window, nullptr, &minimum, GDK_HINT_MIN_SIZE);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_decorated(window, FALSE);
    set_window_icon(window);
    gtk_window_set_resizable(window, TRUE);
    gtk_container_add(GTK_CONTAINER(window), view_widget);
    g_signal_connect(window, "destroy", G_CALLBACK(&MainWindow::on_window_destroyed), this);
    g_signal_connect(window, "delete-event", G_CALLBACK(&MainWindow::on_delete), this);

    // Published in the shared handle before PointerTracker is built with that handle.
    setup_.handle.window = window;
    pointer_tracker_ = std::make_unique<PointerTracker>(view_widget, setup_.handle);
    if (setup_.automation) {
        automation_ = std::make_unique<Automation>(context_.get(), view_.get(), window_.get());
    }
}

// Helpers that hold the view go first, then this object's view handlers, then the bridge. The
// window's handlers are removed before destroying it, so on_window_destroyed does not run during
// the destructor.
MainWindow::~MainWindow() {
    automation_.reset();
    pointer_tracker_.reset();
    drop_relay_.reset();
    navigation_guard_.reset();
    g_signal_handlers_disconnect_by_data(view_.get(), this);
    bridge_.reset();
    if (window_alive_) {
        g_signal_handlers_disconnect_by_data(window_.get(), this);
        gtk_widget_destroy(window_.get());
    }
    setup_.handle.window = nullptr;
}

// on_closed is later called from on_window_destroyed, once GTK destroys the window.
void MainWindow::open(void (*on_closed)()) {
    on_closed_ = on_closed;
    webkit_web_view_load_uri(view_.get(), setup_.location.start_uri.c_str());
    gtk_widget_show_all(window_.get());
    gtk_window_present(GTK_WINDOW(window_.get()));
    gtk_widget_grab_focus(GTK_WIDGET(view_.get()));
}

// Clears the handle's window and held press so nothing uses a destroyed window, then reports the
// close.
void MainWindow::on_window_destroyed(GtkWidget*, gpointer self) {
    auto* main_window = static_cast<MainWindow*>(self);
    main_window->window_alive_ = false;
    main_window->setup_.handle.window = nullptr;
    main_window->setup_.handle.held_press.reset();
    if (main_window->on_closed_) main_window->on_closed_();
}

// While a conversion runs the window stays open and the page asks whether to cancel it and
// quit; its answer comes back as window_close with force, which sets close_confirmed.
gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    auto* main_window = static_cast<MainWindow*>(self);
    WindowHandle& handle = main_window->setup_.handle;
    // FALSE lets the default handler destroy the window; TRUE keeps it open and only sends the
    // close-request event to the page.
    if (handle.close_confirmed || !main_window->setup_.running.any()) return FALSE;
    main_window->bridge_->event_sink()(std::string(kCloseRequestedEvent), "null");
    return TRUE;
}

gboolean MainWindow::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
    // Only alerts are shown here; returning FALSE leaves confirm, prompt and other dialogs to
    // WebKit's default handling.
    if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_ALERT) return FALSE;
    auto* main_window = static_cast<MainWindow*>(self);
    // Referenced so the dialog outlives this handler; the box's callback closes it, which lets the
    // page's alert call return, and then releases the reference.
    webkit_script_dialog_ref(dialog);
    show_message_box(GTK_WINDOW(main_window->window_.get()), app_info::product_name,
                     webkit_script_dialog_get_message(dialog), MessageKind::info, [dialog] {
                         webkit_script_dialog_close(dialog);
                         webkit_script_dialog_unref(dialog);
                     });
    return TRUE;
}

}  // namespace kestrova::shell
