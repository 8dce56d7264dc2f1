/*
 * Builds an installer archive from three entries: the install profile, the installed version
 * record and the processor's jar. The names tie them together: the processor refers to the tool by
 * its library name, and the tool's library path with "maven/" in front is its place in the
 * archive. The patched library is listed in the version record but not packed, because the
 * processor has to write it.
 */
#include "support/forge_installer_fixture.hpp"

#include "support/processor_jars.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {

using nlohmann::ordered_json;

ordered_json shipped_library(std::string_view name, std::string_view path) {
    return {{"name", name}, {"downloads", {{"artifact", {{"path", path}, {"url", ""}, {"sha1", ""}}}}}};
}

std::filesystem::path synthetic_forge_installer(const TempDir& temp, std::string_view archive,
                                                const ForgeInstallerSpec& spec) {
    const ordered_json tool = shipped_library("ruvo.test:tool:1.0", "ruvo/test/tool/1.0/tool-1.0.jar");
    // The square brackets mark the argument as a library name, which an installer replaces with
    // that library's file path.
    const ordered_json profile = {
        {"spec", 1},
        {"json", "/version.json"},
        {"processors", ordered_json::array({{{"jar", "ruvo.test:tool:1.0"},
                                             {"args", {"write", "[" + std::string(forge_patched_library_name) + "]",
                                                       forge_patched_library_bytes}}}})},
        {"libraries", ordered_json::array({tool})}};
    ordered_json libraries = spec.libraries;
    libraries.push_back(shipped_library(forge_patched_library_name, forge_patched_library_path));
    ordered_json version = {{"id", spec.installed_id},
                            {"inheritsFrom", spec.inherits_from},
                            {"mainClass", spec.main_class},
                            {"libraries", std::move(libraries)}};
    // A null value leaves the key out altogether instead of writing "arguments": null.
    if (!spec.arguments.is_null()) version["arguments"] = spec.arguments;
    return info_zip(temp, archive,
                    {{"install_profile.json", profile.dump()},
                     {"version.json", version.dump()},
                     {"maven/ruvo/test/tool/1.0/tool-1.0.jar", loaders::testing_jars::processor_jars().tool}});
}

}  // namespace ruvo::test
