// Jars and zips from the content providers, the loaders' Maven and the owner's own files: the
// content check, the loader installer's profile and a Spigot server jar. The content check
// passes exactly when the archive reads and names the metadata file of the kind and software.

#include <array>
#include <filesystem>
#include <string>

#include "core/zip/archive.hpp"
#include "fuzz_support.hpp"
#include "server/extensions/extension_archive.hpp"
#include "server/software/forge_installers.hpp"
#include "server/software/spigot_jar.hpp"

namespace fs = std::filesystem;
namespace server = ruvo::server;
using ruvo::fuzz::require;

namespace {

struct ContentKind {
    std::string_view kind;
    std::string_view engine;
    std::array<std::string_view, 2> names;  // the metadata files that mark it; empty ones unused
};

constexpr std::array content_kinds{
    ContentKind{"plugin", "paper", {"plugin.yml", "paper-plugin.yml"}},
    ContentKind{"plugin", "spigot", {"plugin.yml", ""}},
    ContentKind{"datapack", "vanilla", {"pack.mcmeta", ""}},
    ContentKind{"mod", "forge", {"META-INF/mods.toml", ""}},
    ContentKind{"mod", "neoforge", {"META-INF/neoforge.mods.toml", "META-INF/mods.toml"}},
    ContentKind{"mod", "fabric", {"fabric.mod.json", ""}},
    ContentKind{"mod", "vanilla", {"", ""}},
};

bool names_any(const ruvo::core::zip::Archive& archive, const ContentKind& content) {
    for (const auto& entry : archive.entries()) {
        for (const auto name : content.names) {
            if (!name.empty() && entry.name == name) return true;
        }
    }
    return false;
}

void check_content(const fs::path& file) {
    const auto archive = ruvo::core::zip::Archive::open(file);
    for (const auto& content : content_kinds) {
        const auto checked = server::check_extension_archive(file, content.kind, content.engine);
        const bool expected = archive.has_value() && names_any(*archive, content);
        require(checked.has_value() == expected, "the content check agrees with the archive's names",
                content.engine);
        if (!checked && !archive) {
            require(checked.error() == server::invalid_content_archive_text, "an unreadable archive is called so");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(ruvo::fuzz::as_text(data, size));
    const fs::path run = ruvo::fuzz::fresh_run_folder();
    const fs::path file = run / "content.jar";
    ruvo::fuzz::write_input_file(file, bytes);
    check_content(file);
    (void)server::software::check_installer_profile(bytes, "1.20.1");
    (void)server::software::read_spigot_jar(bytes, "1.21.4");
    ruvo::fuzz::remove_run_folder(run);
    return 0;
}
