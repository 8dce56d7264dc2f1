// install_mod_files on an install folder that is already up to date: every jar is hashed, none
// is fetched. Reads a `sha1sum` listing of the folder's jars; every spec points at a closed
// port, so a request would show as a failed file and fail the run.
// Usage: bench_mod_files GAME_DIR FOLDER_NAME LIST.sha1   (see bench/mod_files.sh)

#include <cstdio>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/http/clients.hpp"
#include "core/runtime_asio.hpp"
#include "mods/mod_file_install.hpp"
#include "support/recording_app_handle.hpp"

namespace {

using ruvo::mods::ModFileSpec;
using ruvo::mods::ModInstallResult;

std::vector<ModFileSpec> read_listing(const char* path) {
    std::vector<ModFileSpec> specs;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string sha1, name;
        if (!(words >> sha1 >> name)) continue;
        const auto slash = name.rfind('/');
        if (slash != std::string::npos) name = name.substr(slash + 1);
        specs.push_back({name, "http://127.0.0.1:9/" + name, sha1});
    }
    return specs;
}

boost::asio::awaitable<void> run_install(std::shared_ptr<ruvo::core::AppHandle> app, std::filesystem::path game_dir,
                                         ruvo::mods::ModInstallRequest request,
                                         std::shared_ptr<std::promise<ruvo::Result<ModInstallResult>>> out) {
    auto result = co_await ruvo::mods::install_mod_files_in_folder(app, ruvo::core::http::shared_http_client(),
                                                                   std::move(game_dir), std::move(request), {});
    out->set_value(std::move(result));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: bench_mod_files GAME_DIR FOLDER_NAME LIST.sha1\n", stderr);
        return 2;
    }
    const std::filesystem::path game_dir = argv[1];
    ruvo::mods::ModInstallRequest request{.folder = (game_dir / "cloud-mods" / argv[2]).string(),
                                          .files = read_listing(argv[3])};
    const std::size_t count = request.files.size();
    auto app = std::make_shared<ruvo::test::RecordingAppHandle>();
    auto promise = std::make_shared<std::promise<ruvo::Result<ModInstallResult>>>();
    auto future = promise->get_future();
    ruvo::core::spawn_awaitable(run_install(app, game_dir, std::move(request), promise));
    const auto result = future.get();
    if (!result) {
        std::fprintf(stderr, "install_mod_files failed: %s\n", result.error().c_str());
        return 1;
    }
    if (result->cached.size() != count || !result->installed.empty() || !result->failed.empty()) {
        std::fprintf(stderr, "expected %zu cached jars, got %zu cached, %zu installed, %zu failed\n", count,
                     result->cached.size(), result->installed.size(), result->failed.size());
        return 1;
    }
    return 0;
}
