// "plugin:dialog|…" on the desktop: native file choosers and message boxes, modal to nothing.

#include <gtk/gtk.h>

#include "shell/app.hpp"
#include "shell/asset_scope.hpp"
#include "shell/detail/dialogs.hpp"

namespace ruvo::shell::detail {
namespace {

// Blocks in a nested GTK loop until the user closes the chooser, so it belongs on the GTK main
// thread, and other posted tasks can run meanwhile. args must be a JSON object, as value() throws
// on anything else.
nlohmann::json choose_files(App& app, bool save, const nlohmann::json& args) {
    const auto title = args.value("title", std::string(save ? "Save" : "Open"));
    const bool folder = args.value("directory", false);
    // Saving wins over "directory" when both are asked for.
    const auto action = save ? GTK_FILE_CHOOSER_ACTION_SAVE : folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
    auto* chooser = gtk_file_chooser_native_new(title.c_str(), nullptr, action, nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), !save && args.value("multiple", false));
    if (const auto start = args.value("defaultPath", std::string()); !start.empty()) {
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start.c_str());
    }
    // Stays null when the user cancels. Otherwise it becomes a string for a single choice, or an
    // array when "multiple" is set, even if only one file was picked.
    nlohmann::json picked;
    if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
        // The list and its strings belong to the caller, hence g_slist_free_full with g_free
        // below. Each pick is also added to the asset scope, so that the page can load it; a
        // folder is added with everything below it.
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
        for (GSList* at = files; at; at = at->next) {
            const std::string path = static_cast<char*>(at->data);
            (void)app.asset_scope().allow(path, true);
            if (save || !args.value("multiple", false)) picked = path;
            else picked.push_back(path);
        }
        g_slist_free_full(files, g_free);
    }
    g_object_unref(chooser);
    return picked;
}

bool show_message(const nlohmann::json& args) {
    const auto text = args.value("message", std::string());
    // Passing the text through "%s" keeps a percent sign in it from being read as a format
    // directive.
    auto* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_INFO, GTK_BUTTONS_OK, "%s", text.c_str());
    if (const auto title = args.value("title", std::string()); !title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    // Closing the box without pressing OK gives another response and so returns false.
    const bool confirmed = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK;
    gtk_widget_destroy(dialog);
    return confirmed;
}

}  // namespace

Result<nlohmann::json> run_dialog(App& app, std::string_view command, const nlohmann::json& args) {
    if (app.config().backend != BackendKind::desktop) return fail("dialogs need the desktop shell");
    if (command == "message") return nlohmann::json(show_message(args));
    // Any name other than "message" or "save" opens a chooser for existing files or folders.
    return choose_files(app, command == "save", args);
}

}  // namespace ruvo::shell::detail
