// The installation's two costs that repeat: the completion check of an installed build, and one
// processor run. bench/forge_install.sh times them beside `stat` and a direct `java` run.
//
//   bench_forge_install check GAME_ROOT VERSION TIMES      the check, TIMES over; exit 1 when incomplete
//   bench_forge_install run TIMES JAVA LIBRARIES WORK ARG...  run_processor of ruvo.bench:tool:1.0,
//                                                             TIMES over
//   bench_forge_install rss 1 JAVA LIBRARIES WORK ARG...    one run, printing how much it added to
//                                                          the peak resident set (KiB)

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <fmt/format.h>

#include "loaders/forge_install_steps.hpp"
#include "loaders/install_processor_run.hpp"

namespace {

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int check(const char* game_root, const char* loader_version, int times) {
    using namespace ruvo::loaders;
    const LoaderBuild build{.minecraft_version = "1.21.1", .loader_version = loader_version, .installer_url = "",
                            .kind = ModLoader::neoforge};
    const LoaderInstallPaths paths{.http_client = ruvo::core::http::HttpClient(),
                                   .game_root = game_root,
                                   .libraries = std::filesystem::path(game_root) / "libraries",
                                   .client_jar = {},
                                   .java = {}};
    const auto layout = forge_install_layout(build, paths.game_root);
    if (!layout) return 2;
    for (int i = 0; i < times; ++i) {
        if (!completed_forge_install(*layout, build, paths)) return 1;
    }
    return 0;
}

int run(int argc, char** argv, bool report_rss) {
    const int times = std::atoi(argv[2]);
    argv += 1;
    argc -= 1;
    using namespace ruvo::loaders;
    const Processor processor{.jar = "ruvo.bench:tool:1.0", .classpath = {},
                              .args = std::vector<std::string>(argv + 5, argv + argc), .outputs = {}, .sides = {}};
    const long before = peak_rss_kib();
    for (int i = 0; i < times; ++i) {
        const auto ran = run_processor(argv[2], processor, {}, argv[3], argv[4]);
        if (!ran) {
            std::fprintf(stderr, "%s\n", ran.error().c_str());
            return 1;
        }
    }
    if (report_rss) fmt::print("peak RSS added by the run: {} KiB\n", peak_rss_kib() - before);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "check" && argc == 5) return check(argv[2], argv[3], std::atoi(argv[4]));
    if ((mode == "run" || mode == "rss") && argc >= 6) return run(argc, argv, mode == "rss");
    std::fputs("usage: bench_forge_install check GAME_ROOT VERSION TIMES | run|rss TIMES JAVA LIBRARIES WORK ARG...\n", stderr);
    return 2;
}
