// The two local-jar paths that bench/local_mods.sh times against plain tools:
//   bench_local_mods import JAR MODPACK_ID  - reads JAR whole (as the page's body arrives) and
//                                             imports it into the modpack, as the command does;
//   bench_local_mods cp JAR COPY            - reads JAR whole the same way, then runs
//                                             `cp JAR COPY`, so that cp meets the memory the
//                                             import meets: a body of that size held in memory;
//   bench_local_mods sync MODPACK_ID FOLDER N - sync_local_mods of jar-0.jar ... jar-{N-1}.jar.
// With RUVO_BENCH_SECONDS_FILE set, each appends the seconds of the timed step alone (the
// command, or cp from spawn to exit) to that file.
// The app data folder is $APPDATA/RUVO, the game directory $APPDATA/.minecraft.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/app_handle.hpp"
#include "core/folders.hpp"
#include "mods/local_mod_commands.hpp"
#include "mods/local_mod_import.hpp"

namespace {

using namespace ruvo;

class BenchApp : public core::AppHandle {
public:
    Result<void> emit(std::string_view, std::string) override { return {}; }
    std::shared_ptr<core::WindowHandle> find_window(std::string_view) override { return nullptr; }
    Result<std::shared_ptr<core::WindowHandle>> open_web_window(core::WebWindowSettings) override {
        return fail("no windows");
    }
    void run_on_main_thread(std::function<void()> task) override { task(); }
    Result<void> allow_asset_path(const std::filesystem::path&, bool) override { return {}; }
    void request_exit(int) override {}
    std::optional<std::filesystem::path> app_data_dir() const override { return core::ruvo_data_dir(); }
};

// One allocation of the file's size, filled by read(2): the single copy a body is.
std::optional<std::string> read_whole(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) return std::nullopt;
    std::string bytes;
    bytes.resize_and_overwrite(static_cast<std::size_t>(st.st_size), [&](char* data, std::size_t size) {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t got = ::read(fd, data + done, size - done);
            if (got <= 0) break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    });
    ::close(fd);
    return bytes;
}

// Runs `step` and appends its seconds to $RUVO_BENCH_SECONDS_FILE when that is set.
template <class Step>
auto timed(Step&& step) {
    const auto started = std::chrono::steady_clock::now();
    auto outcome = step();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    if (const char* report = std::getenv("RUVO_BENCH_SECONDS_FILE")) {
        if (std::FILE* out = std::fopen(report, "a")) {
            std::fprintf(out, "%.6f\n", took.count());
            std::fclose(out);
        }
    }
    return outcome;
}

int run_cp(const char* from, const char* to) {
    char cp[] = "cp";
    char* args[] = {cp, const_cast<char*>(from), const_cast<char*>(to), nullptr};
    pid_t child = 0;
    if (::posix_spawnp(&child, "cp", nullptr, nullptr, args, environ) != 0) return 127;
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return 127;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

}  // namespace

int main(int argc, char** argv) {
    BenchApp app;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "import" && argc == 4) {
        auto bytes = read_whole(argv[2]);
        if (!bytes) return 2;
        core::RawRequest request{std::move(bytes), {{"x-file-name", "bench.jar"}, {"x-modpack-id", argv[3]}}};
        // The command's own time: in the launcher the body is in memory when the command starts.
        auto entry = timed([&] { return mods::import_local_mod_bytes(app, std::move(request)); });
        if (!entry) fmt::print(stderr, "{}\n", entry.error());
        return entry ? 0 : 1;
    }
    if (mode == "cp" && argc == 4) {
        const auto body = read_whole(argv[2]);
        if (!body) return 2;
        return timed([&] { return run_cp(argv[2], argv[3]); });
    }
    if (mode == "sync" && argc == 5) {
        std::vector<std::string> names;
        for (int i = 0, n = std::atoi(argv[4]); i < n; ++i) names.push_back(fmt::format("jar-{}.jar", i));
        auto synced = timed([&] { return mods::sync_local_mods(app, argv[2], argv[3], names); });
        if (!synced) fmt::print(stderr, "{}\n", synced.error());
        return synced ? 0 : 1;
    }
    std::fputs("usage: bench_local_mods import JAR MODPACK_ID | cp JAR COPY | sync MODPACK_ID FOLDER N\n", stderr);
    return 2;
}
