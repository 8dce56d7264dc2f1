// The download providers' answers: Modrinth's version documents and listings, Paper's build
// list, NeoForge's Maven metadata and the argument file a loader installer leaves behind. The
// first byte picks the answer, the rest is its body.

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "fuzz_support.hpp"
#include "server/extensions/modrinth_version.hpp"
#include "server/software/forge_installers.hpp"
#include "server/software/paper_builds.hpp"
#include "server/software/runtime_folder.hpp"

namespace fs = std::filesystem;
namespace server = ruvo::server;
namespace software = ruvo::server::software;
using ruvo::fuzz::require;

namespace {

// Both readers get the raw body, whatever its shape. The listing's own result is dropped, since
// running the reader on it is the whole test; only a body that reads as one version has something
// to be compared with.
void check_modrinth(std::string_view body) {
    const auto one = server::read_modrinth_version(body);
    const auto list = server::read_modrinth_version_list(body);
    // A listing of one version is that version read alone.
    if (one) {
        const auto wrapped = server::read_modrinth_version_list("[" + std::string(body) + "]");
        require(wrapped.has_value() && wrapped->size() == 1 && wrapped->front().id == one->id,
                "a listing of one version reads as the version");
    }
    (void)list;
}

bool has_channel(const nlohmann::ordered_json& build, std::string_view channel) {
    // The order matters: a build may be any JSON value, and [] on a const object must not be given
    // a missing key. A channel that is not a string simply compares unequal.
    return build.is_object() && build.contains("channel") && build["channel"] == channel;
}

// The summary of the channels and the two choices are computed apart from the same list and must
// agree. With only a beta on offer, the strict choice is empty and the lenient one is that beta.
void check_paper(std::string_view body) {
    const auto builds = ruvo::json::read_text<std::vector<nlohmann::ordered_json>>(body);
    if (!builds) return;
    const auto channels = software::paper_channels(*builds);
    const auto stable = software::choose_paper_build(*builds, false);
    const auto any = software::choose_paper_build(*builds, true);
    require(stable.has_value() == channels.stable, "a stable build is chosen exactly when one is offered");
    require(any.has_value() == (channels.stable || channels.beta), "a beta build is chosen only when allowed");
    if (stable) require(has_channel(*stable, "STABLE"), "the stable choice is stable");
    // When a stable build exists too, the lenient choice is left open here; only without one must
    // it be a beta.
    if (any && !channels.stable) require(has_channel(*any, "BETA"), "the other choice is a beta");
}

void check_neoforge(std::string_view metadata) {
    for (const std::string_view minecraft : {"1.21.1", "1.20.4", "26.1"}) {
        const auto prefix = software::neoforge_version_prefix(minecraft);
        // A game version that gets no prefix is skipped, and the others are still tried on the
        // same metadata.
        if (!prefix) continue;
        const auto chosen = software::choose_neoforge_version(metadata, *prefix);
        if (chosen) require(chosen->starts_with(*prefix), "the chosen build is of the version", *chosen);
    }
}

// The installer wrote the argument file below its library folder; the runtime points it at its
// own folder and lists what it holds.
void check_argument_file(std::string_view text) {
    const std::string runtime = "runtime-" + std::string(64, 'a');
    const std::string pointed = software::point_libraries_into(text, runtime);
    // Undoing the change by erasing the folder name is exact only if the input never held such a
    // name itself; otherwise the loop could erase the input's own text.
    if (text.find("runtime-") == std::string_view::npos) {
        std::string back = pointed;
        // The search goes on from the same position, because erasing moves the following text down
        // to it.
        for (auto at = back.find(runtime + "/"); at != std::string::npos; at = back.find(runtime + "/", at))
            back.erase(at, runtime.size() + 1);
        require(back == text, "pointing only puts the runtime's folder in front", pointed);
    }
    const fs::path staging = ruvo::fuzz::fresh_run_folder();
    const software::InstallerBuild build{.version = "21.1.77", .installer_url = {},
                                         .library_folder = "libraries/net/neoforged/neoforge/21.1.77"};
    // The folders come first, since opening a file for writing does not create its parents.
    fs::create_directories(staging / build.library_folder);
    ruvo::fuzz::write_input_file(staging / build.library_folder / software::installer_argument_file, text);
    auto args = software::installer_launch_arguments(staging, build);
    require(args.has_value(), "the argument file is found");
    // A runtime that cannot be prepared is an allowed outcome. After success the same args are
    // looked at again: one argument must be left, "@" followed by a path that begins with the
    // prepared folder's name.
    const auto prepared = software::prepare_runtime(staging, *args);
    if (prepared) {
        require(args->size() == 1 && args->front().starts_with("@" + prepared->folder_name + "/"),
                "the launch points into the runtime");
    }
    ruvo::fuzz::remove_run_folder(staging);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input has no byte to pick with, and size - 1 would wrap.
    if (size == 0) return 0;
    const std::string_view body = ruvo::fuzz::as_text(data + 1, size - 1);
    // The remainder spreads all byte values over the four checks: 5 goes to the build list, 7 to
    // the argument file.
    switch (data[0] % 4) {
    case 0: check_modrinth(body); break;
    case 1: check_paper(body); break;
    case 2: check_neoforge(body); break;
    default: check_argument_file(body); break;
    }
    return 0;
}
