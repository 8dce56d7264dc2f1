#include "shell/desktop/gtk_main.hpp"

#include <glib.h>

namespace ruvo::shell::desktop {

namespace {

void add_gtk_idle(int priority, std::function<void()> task) {
    // Idle sources of one priority run in the order they were added.
    g_idle_add_full(
        priority,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

void post_to_gtk(std::function<void()> task) { add_gtk_idle(G_PRIORITY_DEFAULT, std::move(task)); }
void post_to_gtk_when_idle(std::function<void()> task) { add_gtk_idle(G_PRIORITY_DEFAULT_IDLE, std::move(task)); }

}  // namespace ruvo::shell::desktop
