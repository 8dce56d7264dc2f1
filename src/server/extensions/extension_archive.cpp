/*
 * Decides from a ZIP's entry names whether the file is content of the given kind for the given
 * software. metadata_names gives the accepted names, and check_extension_archive succeeds at the
 * first entry that equals one of them.
 */
#include "server/extensions/extension_archive.hpp"

#include <string>
#include <vector>

#include "core/zip/archive.hpp"

namespace ruvo::server {

namespace {

// Entry names, exact and case-sensitive, that mark content of the kind for the software.
std::vector<std::string_view> metadata_names(std::string_view kind, std::string_view engine) {
    if (kind == "plugin") {
        if (engine == "paper") return {"plugin.yml", "paper-plugin.yml"};
        return {"plugin.yml"};
    }
    if (kind == "datapack") return {"pack.mcmeta"};
    if (kind == "mod") {
        if (engine == "forge") return {"META-INF/mods.toml"};
        if (engine == "neoforge") return {"META-INF/neoforge.mods.toml", "META-INF/mods.toml"};
        if (engine == "fabric") return {"fabric.mod.json"};
    }
    // An unknown kind, or a mod for software not named above, has no accepted names, so the check
    // ends with the missing metadata text.
    return {};
}

}  // namespace

Result<void> check_extension_archive(const std::filesystem::path& archive, std::string_view kind,
                                     std::string_view engine) {
    auto opened = core::zip::Archive::open(archive);
    if (!opened) return fail(std::string(invalid_content_archive_text));
    // One name is enough: a paper plugin with only paper-plugin.yml passes.
    for (const auto name : metadata_names(kind, engine)) {
        for (const auto& entry : opened->entries()) {
            if (entry.name == name) return {};
        }
    }
    return fail(std::string(missing_content_metadata_text));
}

}  // namespace ruvo::server
