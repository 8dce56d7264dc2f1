#pragma once
// Hand-over to the GTK main thread, in posting order.

#include <functional>

namespace ruvo::shell::desktop {

void post_to_gtk(std::function<void()> task);
// Once GTK and the web engine have nothing more urgent to do.
void post_to_gtk_when_idle(std::function<void()> task);

}  // namespace ruvo::shell::desktop
