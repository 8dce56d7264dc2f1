// The floor for first_paint.sh: a bare GTK window with a WebKitGTK view, the launcher's window
// size, loading an empty HTML file. Prints the time from the bench script's start of this
// process (RUVO_BENCH_T0) to the first animation frame of that page, then exits; with --stay it
// stays open, the idle floor for bench/idle/idle.sh.
//   bench_bare_webkit_page [--stay] <empty.html>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace bare_page_detail {

double ms_since_spawn() {
    const char* spawned = std::getenv("RUVO_BENCH_T0");
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    return spawned ? static_cast<double>(now - std::strtoll(spawned, nullptr, 10)) / 1e6 : -1.0;
}

void on_ready(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer stay) {
    std::printf("first-paint-ms %.1f\n", ms_since_spawn());
    std::fflush(stdout);
    if (!*static_cast<bool*>(stay)) gtk_main_quit();
}

}  // namespace bare_page_detail

int main(int argc, char** argv) {
    bool stay = argc == 3 && std::string(argv[1]) == "--stay";
    if (argc != 2 && !stay) {
        std::fprintf(stderr, "usage: bench_bare_webkit_page [--stay] <empty.html>\n");
        return 2;
    }
    gtk_init(&argc, &argv);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Same signal as the launcher's page: the first animation frame after the document.
    webkit_user_content_manager_add_script(
        content, webkit_user_script_new("requestAnimationFrame(() => window.webkit.messageHandlers.ready.postMessage(1));",
                                        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
                                        nullptr, nullptr));
    g_signal_connect(content, "script-message-received::ready", G_CALLBACK(bare_page_detail::on_ready), &stay);
    webkit_user_content_manager_register_script_message_handler(content, "ready");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1100, 680);
    GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);

    gchar* uri = g_filename_to_uri(argv[argc - 1], nullptr, nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
    g_free(uri);
    gtk_main();
    return 0;
}
