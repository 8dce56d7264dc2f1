// One rewrite-only conversion run, as ensure_resource_pack_conversions makes it: planning, both
// fingerprints and the zip copy with the new pack format. bench/pack_conversion.sh times it
// against `unzip -q` followed by `zip -r -6 -q`.

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "core/app_handle.hpp"
#include "core/folders.hpp"
#include "resource_packs/conversion_commands.hpp"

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: bench_pack_conversion MC_VERSION  (game folder from APPDATA's instances.json)\n", stderr);
        return 2;
    }
    BenchApp app;
    auto listing = resource_packs::ensure_resource_pack_conversions(app, argv[1]);
    if (!listing) {
        fmt::print(stderr, "{}\n", listing.error());
        return 1;
    }
    for (const auto& pack : listing->packs) {
        if (pack.error) fmt::print(stderr, "{}: {}\n", pack.name, *pack.error);
    }
    return 0;
}
