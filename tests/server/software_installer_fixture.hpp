#pragma once
// A stand-in for the Forge and NeoForge server installers, compiled with the machine's Java 17
// once per build folder. Run as `java -jar installer.jar --installServer` in a staging folder it
// prints, fails, hangs or leaves a child holding its pipes as its jar's behaviour file says, and
// otherwise writes unix_args.txt and win_args.txt (and a copy of itself as the server library)
// into its library folder. Started through those arguments it is the installed server: it needs
// its library below -DlibraryDirectory, then prints the ready line and waits for "stop".

#include <filesystem>
#include <optional>
#include <string>

#include "support/temp_dir.hpp"

namespace ruvo::test {

inline constexpr std::string_view forge_profile_fixture = "forge/installer_manifests/1.20.1-47.2.0.json";
inline constexpr std::string_view neoforge_profile_fixture = "neoforge/installer_manifests/21.1.248.json";
inline constexpr std::string_view forge_library = "libraries/net/minecraftforge/forge/1.20.1-47.2.0";
inline constexpr std::string_view neoforge_library = "libraries/net/neoforged/neoforge/21.1.248";

struct FakeInstallerSpec {
    std::string profile_fixture{forge_profile_fixture};  // below the shared fixtures
    std::optional<std::string> minecraft;                // replaces the profile's "minecraft"
    std::string library{forge_library};
    // "ok", "exit1" (a line on stderr, exit 1), "hang" (a line, the file "hanging", then sleeps),
    // "linger" (starts a child keeping both pipes, then installs and exits 0), "no_args".
    std::string mode = "ok";
    // "" (two plain lines), "long" (5000 bytes and no line feed), "crlf", "invalid_utf8".
    std::string output;
};

// The installer's bytes.
std::string fake_installer_jar(const TempDir& temp, const FakeInstallerSpec& spec);

}  // namespace ruvo::test
