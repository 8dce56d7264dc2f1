// The settings and instance files are read afresh on every use, so their cost is paid by every
// caller: load_settings and active_game_dir on a realistic launcher home, and the bytes a
// load_settings call writes (the transfer file is skipped when unchanged).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "settings/instances.hpp"
#include "settings/settings_file.hpp"
#include "support/recording_app_handle.hpp"

namespace bench {

namespace fs = std::filesystem;
using namespace ruvo;

// A launcher home with three instances and a settings file like a long-used one.
struct Home {
    fs::path root;
    fs::path app_data;

    Home() {
        root = fs::temp_directory_path() / fmt::format("ruvo-settings-bench-{}", ::getpid());
        app_data = root / "appdata";
        fs::create_directories(app_data);
        ::setenv("APPDATA", app_data.c_str(), 1);
        settings::InstancesConfig config = settings::default_instances_config();
        for (int i = 0; i < 3; ++i) {
            const fs::path game = root / fmt::format("game-{}", i);
            fs::create_directories(game / "ruvo");
            config.instances.push_back({fmt::format("inst-{}", i), fmt::format("Game {}", i), game.string()});
        }
        config.active_id = "inst-1";
        static_cast<void>(settings::save_instances_config(nullptr, config));

        settings::Settings s;
        s.ram_gb = 6;
        s.selected_version = "1.21.4";
        s.background_mode = "custom";
        s.background_custom_type = "video";
        s.background_custom_path = (root / "game-1" / "ruvo" / "backgrounds" / "clip.mp4").string();
        for (int i = 0; i < 40; ++i) s.version_jvm_args[fmt::format("1.{}.{}", 16 + i / 8, i % 8)] = "-Xss4m -XX:+UseG1GC";
        for (int i = 0; i < 20; ++i) s.background_reactive_options[fmt::format("option{}", i)] = i * 0.5;
        s.background_slideshow_groups.custom_set.groups = {{"g1", "Favourites", {"a.mp4", "b.png", "c.webm"}}};
        std::ofstream(root / "game-1" / "ruvo" / "settings.json") << settings::settings_file_text(s);
    }
    ~Home() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// Characters this process has written through write(2) so far.
std::uint64_t written_chars() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "wchar:") return value;
    }
    return 0;
}

void BM_load_settings(benchmark::State& state) {
    Home home;
    test::RecordingAppHandle app(home.app_data / "RUVO");
    static_cast<void>(settings::load_settings(app));  // the first load writes the transfer file
    const std::uint64_t before = written_chars();
    for (auto _ : state) benchmark::DoNotOptimize(settings::load_settings(app));
    state.counters["bytes_written_per_call"] = benchmark::Counter(
        static_cast<double>(written_chars() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_load_settings);

void BM_active_game_dir(benchmark::State& state) {
    Home home;
    test::RecordingAppHandle app(home.app_data / "RUVO");
    for (auto _ : state) benchmark::DoNotOptimize(settings::active_game_dir(&app));
}
BENCHMARK(BM_active_game_dir);

}  // namespace bench

BENCHMARK_MAIN();
