#pragma once
// A synthetic Forge or NeoForge installer, packed with zip as the publishers pack theirs: an
// install profile with one processor (the test tool jar, shipped inside the installer) that the
// installation runs with the Java it found, and the installed version record.
//
//     ForgeInstallerSpec spec{.installed_id = "1.20.1-forge-test", .main_class = "...",
//                             .libraries = ordered_json::array({...})};
//     server.route("GET", installer_path, {.body = TempDir::read(synthetic_forge_installer(temp, "i.jar", spec))});

#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/temp_dir.hpp"

namespace ruvo::test {

// What the processor makes: the loader's patched client library, with this content.
inline constexpr std::string_view forge_patched_library_name = "net.test:patched:1.0:client";
inline constexpr std::string_view forge_patched_library_path = "net/test/patched/1.0/patched-1.0-client.jar";
inline constexpr std::string_view forge_patched_library_bytes = "patched";

struct ForgeInstallerSpec {
    std::string installed_id;
    std::string inherits_from = "1.20.1";
    std::string main_class;
    // The installed record's libraries; the patched library is added after them.
    nlohmann::ordered_json libraries = nlohmann::ordered_json::array();
    // The installed record's "arguments"; left out when null.
    nlohmann::ordered_json arguments;
};

// A library the installer makes or ships itself: no address to fetch it from.
nlohmann::ordered_json shipped_library(std::string_view name, std::string_view path);

// Writes the installer below `temp` as `archive` and gives its path. Needs Java 17 (the tool jar).
std::filesystem::path synthetic_forge_installer(const TempDir& temp, std::string_view archive,
                                                const ForgeInstallerSpec& spec);

}  // namespace ruvo::test
