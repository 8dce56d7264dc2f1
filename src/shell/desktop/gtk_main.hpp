#pragma once
// Hand-over to the GTK main thread, in posting order.

#include <functional>

namespace ruvo::shell::desktop {

void post_to_gtk(std::function<void()> task);

}  // namespace ruvo::shell::desktop
