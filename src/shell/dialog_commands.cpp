/*
 * Implements the dialog_open and dialog_message main-thread commands. dialog_open validates the
 * page's arguments into an OpenDialogRequest and builds a native file chooser. It then gives an
 * OpenDialogRun, holding the dialog, responder and ChosenFiles, to the "response" signal. The
 * response handler answers with the chosen paths and records files, not folders, in ChosenFiles.
 * It then disconnects, which frees the run. dialog_message checks message and kind, then answers
 * null through the message box's callback. case_insensitive_pattern turns an extension into a glob
 * that matches either letter case.
 */
#include "shell/dialog_commands.hpp"

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <utility>

#include "core/common/text.hpp"
#include "shell/glib_ptr.hpp"
#include "shell/message_box.hpp"

namespace kestrova::shell {
namespace {

struct FileFilterSpec {
    std::string name;
    std::vector<std::string> extensions;
};

struct OpenDialogRequest {
    bool multiple = false;
    bool directory = false;
    std::optional<std::string> title;
    std::optional<std::string> current_folder;  // where the dialog opens
    std::vector<FileFilterSpec> filters;
};

// Reads the arguments of dialog_open; returns the error text on a wrong shape.
std::optional<std::string> read_open_request(const CommandCall& call, OpenDialogRequest& asked) {
    const auto& args = call.args;
    // Any other shape, null included, is rejected before any key is read.
    if (!args.is_object()) return invalid_arg(call.name, "args", "expected an object");
    // Both flags follow one rule: an absent or null key keeps false, and anything but a boolean is
    // an error.
    for (auto [key, target] :
         {std::pair{"multiple", &asked.multiple}, std::pair{"directory", &asked.directory}}) {
        auto it = args.find(key);
        if (it == args.end() || it->is_null()) continue;
        if (!it->is_boolean()) return invalid_arg(call.name, key, "expected a boolean");
        *target = it->get<bool>();
    }
    if (auto it = args.find("title"); it != args.end() && !it->is_null()) {
        if (!it->is_string()) return invalid_arg(call.name, "title", "expected a string");
        asked.title = it->get<std::string>();
    }
    if (auto it = args.find("currentFolder"); it != args.end() && !it->is_null()) {
        if (!it->is_string()) return invalid_arg(call.name, "currentFolder", "expected a string");
        asked.current_folder = it->get<std::string>();
    }
    if (auto it = args.find("filters"); it != args.end() && !it->is_null()) {
        if (!it->is_array()) return invalid_arg(call.name, "filters", "expected an array");
        for (const auto& item : *it) {
            const auto name = string_arg(item, "name");
            // Only objects are searched; any other item falls through to the shape error below.
            const auto extensions = item.is_object() ? item.find("extensions") : item.end();
            // One malformed filter fails the whole call, so no partial filter list is ever used.
            if (!name || extensions == item.end() || !extensions->is_array()) {
                return invalid_arg(call.name, "filters", "expected {name, extensions}");
            }
            FileFilterSpec filter{*name, {}};
            for (const auto& extension : *extensions) {
                if (!extension.is_string()) {
                    return invalid_arg(call.name, "filters", "extensions must be strings");
                }
                filter.extensions.push_back(extension.get<std::string>());
            }
            asked.filters.push_back(std::move(filter));
        }
    }
    return std::nullopt;
}

// One open dialog waiting for the user; lives until the dialog answers.
struct OpenDialogRun {
    GObjectPtr<GtkFileChooserNative> dialog;
    Responder responder;
    ChosenFiles& chosen;
    bool directory = false;
};

nlohmann::json chosen_paths(GtkFileChooser* chooser) {
    nlohmann::json paths = nlohmann::json::array();
    GSList* files = gtk_file_chooser_get_files(chooser);
    for (GSList* item = files; item != nullptr; item = item->next) {
        GCharPtr path(g_file_get_path(G_FILE(item->data)));
        // Files with no local path are skipped, and the rest are passed through to_valid_utf8
        // before they go into the JSON array.
        if (path) paths.push_back(to_valid_utf8(path.get()));
    }
    // Both the list and each GFile in it are released here.
    g_slist_free_full(files, g_object_unref);
    return paths;
}

void on_open_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* run = static_cast<OpenDialogRun*>(data);
    // Cancelling or closing the dialog answers with an empty array, not an error.
    const nlohmann::json paths = response == GTK_RESPONSE_ACCEPT
                                     ? chosen_paths(GTK_FILE_CHOOSER(dialog))
                                     : nlohmann::json::array();
    // A folder is where outputs go, not a file to read.
    if (!run->directory) run->chosen.add(paths.get<std::vector<std::string>>());
    // Answers before disconnecting, because disconnecting deletes run and the responder with it.
    run->responder.answer(CommandOutcome::value(paths));
    // Frees the run, and with it our reference to the dialog.
    g_signal_handlers_disconnect_by_data(dialog, data);
}

void free_open_run(gpointer data, GClosure*) {
    delete static_cast<OpenDialogRun*>(data);
}

void dialog_open(const CommandCall& call, Responder responder, GtkWindow* parent,
                 ChosenFiles& chosen) {
    OpenDialogRequest asked;
    // A bad argument answers at once with the error, and no dialog is shown.
    if (auto problem = read_open_request(call, asked)) {
        return responder.answer(CommandOutcome::error(*problem));
    }
    const GtkFileChooserAction action =
        asked.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    GObjectPtr<GtkFileChooserNative> dialog(gtk_file_chooser_native_new(
        asked.title ? asked.title->c_str() : nullptr, parent, action, nullptr, nullptr));
    auto* chooser = GTK_FILE_CHOOSER(dialog.get());
    gtk_file_chooser_set_select_multiple(chooser, asked.multiple);
    // Restricted to local files, because every answer must be a filesystem path.
    gtk_file_chooser_set_local_only(chooser, TRUE);
    // A folder that is gone leaves the dialog where the system would open it.
    if (asked.current_folder && !asked.current_folder->empty()) {
        gtk_file_chooser_set_current_folder(chooser, asked.current_folder->c_str());
    }
    // Filters are skipped when choosing a folder.
    if (!asked.directory) {
        for (const auto& filter_spec : asked.filters) {
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, filter_spec.name.c_str());
            for (const auto& extension : filter_spec.extensions) {
                // For example, "PDF" becomes "*.[pP][dD][fF]".
                gtk_file_filter_add_pattern(filter, case_insensitive_pattern(extension).c_str());
            }
            gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
        }
    }
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
    // Taken before the dialog pointer is moved into the run, so that the signal can still be
    // connected to it.
    GtkNativeDialog* native = GTK_NATIVE_DIALOG(dialog.get());
    auto run = std::make_unique<OpenDialogRun>(
        OpenDialogRun{std::move(dialog), std::move(responder), chosen, asked.directory});
    // release hands the run to the connection; free_open_run deletes it, together with this
    // reference to the dialog, when the handler is disconnected.
    g_signal_connect_data(native, "response", G_CALLBACK(&on_open_response), run.release(),
                          &free_open_run, GConnectFlags{});
    gtk_native_dialog_show(native);
}

std::optional<MessageKind> message_kind(const std::optional<std::string>& kind) {
    // A missing kind means info; any unknown text gives nullopt, which the caller turns into an
    // error.
    if (!kind || *kind == "info") return MessageKind::info;
    if (*kind == "warning") return MessageKind::warning;
    if (*kind == "error") return MessageKind::error;
    return std::nullopt;
}

void dialog_message(const CommandCall& call, Responder responder, GtkWindow* parent) {
    const auto message = string_arg(call.args, "message");
    if (!message) {
        return responder.answer(
            CommandOutcome::error(invalid_arg(call.name, "message", "expected a string")));
    }
    const auto kind = message_kind(string_arg(call.args, "kind"));
    if (!kind) {
        return responder.answer(CommandOutcome::error(
            invalid_arg(call.name, "kind", "expected \"info\", \"warning\" or \"error\"")));
    }
    // Held in a shared_ptr because Responder is move-only and the callback must be copyable.
    auto shared = std::make_shared<Responder>(std::move(responder));
    // A missing or non-string title is shown as an empty string.
    show_message_box(parent, string_arg(call.args, "title").value_or(""), *message, *kind,
                     [shared] { shared->answer(CommandOutcome::value(nullptr)); });
}

}  // namespace

// Leading stars and dots are stripped first, so "*.Jpg" and ".jpg" both give "*.[jJ][pP][gG]". An
// extension with nothing left gives "*", which matches every file.
std::string case_insensitive_pattern(std::string_view extension) {
    while (extension.starts_with('*')) extension.remove_prefix(1);
    while (extension.starts_with('.')) extension.remove_prefix(1);
    if (extension.empty()) return "*";
    std::string pattern = "*.";
    for (const char c : extension) {
        const char lower = g_ascii_tolower(c);
        const char upper = g_ascii_toupper(c);
        // Only ASCII letters differ between their two cases; every other byte takes the branches
        // below.
        if (lower != upper) {
            pattern += {'[', lower, upper, ']'};
        } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
            pattern += {'[', c, ']'};  // a literal character, not a wildcard
        } else {
            // Digits, punctuation and non-ASCII bytes are copied unchanged.
            pattern += c;
        }
    }
    return pattern;
}

// Captures window and chosen by reference and reads window.window at each call, so both must
// outlive the registry's commands.
void register_dialog_commands(CommandRegistry& registry, const WindowHandle& window,
                              ChosenFiles& chosen) {
    registry.add("dialog_open",
                 MainThreadCommand([&window, &chosen](const CommandCall& call, Responder r) {
                     dialog_open(call, std::move(r), window.window, chosen);
                 }));
    registry.add("dialog_message",
                 MainThreadCommand([&window](const CommandCall& call, Responder r) {
                     dialog_message(call, std::move(r), window.window);
                 }));
}

}  // namespace kestrova::shell
