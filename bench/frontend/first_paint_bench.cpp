// The launcher's own start-up on the desktop backend (GTK, WebKitGTK) until its page sends
// "page-ready", its first screen painted once the start-up calls settled; then it exits. Prints
// the time since the bench script started this process (RUVO_BENCH_T0, nanoseconds since the
// epoch), so the process start, the shell and the page all count. Run by first_paint.sh.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/startup/run.hpp"

namespace first_paint_detail {

double ms_since_spawn() {
    const char* spawned = std::getenv("RUVO_BENCH_T0");
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    return spawned ? static_cast<double>(now - std::strtoll(spawned, nullptr, 10)) / 1e6 : -1.0;
}

}  // namespace first_paint_detail

int main(int argc, char** argv) {
    std::atomic<bool> painted{false};
    const int code = ruvo::app::run(
        {.argv = std::vector<std::string>(argv, argv + argc),
         .backend = ruvo::shell::BackendKind::desktop,
         .on_built = [&painted](ruvo::shell::App& app) {
             app.listen("page-ready", [&painted, &app](const std::string&) {
                 if (painted.exchange(true)) return;
                 std::printf("first-paint-ms %.1f\n", first_paint_detail::ms_since_spawn());
                 std::fflush(stdout);
                 app.request_exit(0);
             });
         }});
    return painted ? 0 : (code != 0 ? code : 1);
}
