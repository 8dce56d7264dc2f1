#include "shell/desktop/gtk_main.hpp"

#include <glib.h>

namespace ruvo::shell::desktop {

void post_to_gtk(std::function<void()> task) {
    // Idle sources of one priority run in the order they were added.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(task)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace ruvo::shell::desktop
