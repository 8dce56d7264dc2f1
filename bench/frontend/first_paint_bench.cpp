// The launcher's own start-up on the desktop backend (GTK, WebKitGTK) until its page sends
// "page-ready", its first screen painted once the start-up calls settled; then it exits. Prints
// two times since the bench script started this process (RUVO_BENCH_T0, nanoseconds since the
// epoch), so the process start, the shell and the page all count: "first-paint-ms", when the
// page first painted its screen (the page's own "first-paint" clock reading), and
// "page-ready-ms", when the screen with the start-up reads' answers was painted. Run by
// first_paint.sh.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/startup/run.hpp"

namespace first_paint_detail {

double spawned_ns() {
    const char* spawned = std::getenv("RUVO_BENCH_T0");
    return spawned ? static_cast<double>(std::strtoll(spawned, nullptr, 10)) : -1.0;
}

double now_ms_since_epoch() {
    return static_cast<double>(
               std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count()) /
           1e3;
}

void print_since_spawn(const char* name, double at_ms_since_epoch) {
    const double spawned = spawned_ns();
    std::printf("%s %.1f\n", name, spawned < 0 ? -1.0 : at_ms_since_epoch - spawned / 1e6);
    std::fflush(stdout);
}

}  // namespace first_paint_detail

int main(int argc, char** argv) {
    // What the loader and the libraries' constructors took before the program's own first line.
    first_paint_detail::print_since_spawn("main-ms", first_paint_detail::now_ms_since_epoch());
    std::atomic<bool> painted{false};
    const int code = ruvo::app::run(
        {.argv = std::vector<std::string>(argv, argv + argc),
         .backend = ruvo::shell::BackendKind::desktop,
         .on_built = [&painted](ruvo::shell::App& app) {
             // The page's clock and this one are both the system's wall clock.
             app.listen("first-paint", [](const std::string& payload) {
                 first_paint_detail::print_since_spawn("first-paint-ms", std::strtod(payload.c_str(), nullptr));
             });
             app.listen("page-ready", [&painted, &app](const std::string&) {
                 if (painted.exchange(true)) return;
                 first_paint_detail::print_since_spawn("page-ready-ms", first_paint_detail::now_ms_since_epoch());
                 app.request_exit(0);
             });
         }});
    return painted ? 0 : (code != 0 ? code : 1);
}
