#pragma once
// Forge and NeoForge servers come from the loaders' own installers: the build for the server's
// Minecraft version (Forge's promotions, NeoForge's Maven metadata), its installer from either
// project's Maven checked against the Maven's SHA-1 and against the version it installs for,
// and the argument file the installer leaves behind. Blocking: callers use the blocking pool.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/http/client.hpp"
#include "core/result.hpp"

namespace ruvo::server::software {

inline constexpr std::uint64_t neoforge_metadata_limit = 4194304;  // 4 MiB
inline constexpr std::uint64_t installer_checksum_limit = 1024;
inline constexpr std::uint64_t installer_limit = 33554432;  // 32 MiB
inline constexpr std::uint64_t install_profile_limit = 1048576;
// The argument file the installers write for a Unix launch (":" separates class-path entries).
inline constexpr std::string_view installer_argument_file = "unix_args.txt";

inline constexpr std::string_view no_forge_build_text = "No Forge build exists for this Minecraft version.";
inline constexpr std::string_view unsupported_neoforge_version_text = "Unsupported NeoForge version.";
inline constexpr std::string_view no_neoforge_build_text = "No stable NeoForge build exists for this Minecraft version.";
inline constexpr std::string_view missing_installer_checksum_text = "Missing installer checksum.";
inline constexpr std::string_view installer_not_jar_text = "Installer is not a JAR.";
inline constexpr std::string_view installer_metadata_missing_text = "Installer metadata is missing.";
inline constexpr std::string_view installer_version_mismatch_text = "Installer does not match your Minecraft version.";
inline constexpr std::string_view installer_no_arguments_text = "Installer did not create the expected launch arguments.";
inline constexpr std::string_view download_not_utf8_text = "Download is not valid UTF-8.";

struct InstallerBuild {
    std::string version;         // "1.20.1-47.2.0", "21.1.77"
    std::string installer_url;
    std::string library_folder;  // relative to the staging folder, "/" separators
};

Result<InstallerBuild> resolve_forge_installer(const core::http::HttpClient& client, std::string_view minecraft_version);
Result<InstallerBuild> resolve_neoforge_installer(const core::http::HttpClient& client,
                                                  std::string_view minecraft_version);

// "21.1." for 1.21.1, "21.0." for 1.21, "26.1." for 26.1.
Result<std::string> neoforge_version_prefix(std::string_view minecraft_version);
// The metadata's plain-numbered version with the prefix and the greatest last number (the later
// of equals); builds with a suffix are never taken.
Result<std::string> choose_neoforge_version(std::string_view metadata, std::string_view prefix);

// The installer's bytes are a JAR whose install_profile.json names this Minecraft version.
Result<void> check_installer_profile(std::string bytes, std::string_view minecraft_version);

// The checksum file, then the installer, checked, written to `staging`/installer.jar.
Result<void> fetch_verified_installer(const core::http::HttpClient& client, const InstallerBuild& build,
                                      std::string_view minecraft_version, const std::filesystem::path& staging);

// "@<library folder>/unix_args.txt", once the installer has written that file.
Result<std::vector<std::string>> installer_launch_arguments(const std::filesystem::path& staging,
                                                            const InstallerBuild& build);

}  // namespace ruvo::server::software
