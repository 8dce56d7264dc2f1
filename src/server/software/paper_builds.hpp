#pragma once
// Paper from PaperMC's download API: the build list of one Minecraft version, the channels it
// offers, the build to install and its verified server JAR.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_handle.hpp"
#include "core/http/client.hpp"
#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::server::software {

inline constexpr std::uint64_t paper_jar_limit = 268435456;  // 256 MiB

inline constexpr std::string_view no_paper_build_text =
    "No stable Paper build exists for this Minecraft version. If a beta is available, enable Paper beta builds in "
    "Software, or choose another Minecraft version. Your current server is unchanged.";
inline constexpr std::string_view missing_paper_download_text = "Missing Paper download.";
inline constexpr std::string_view missing_paper_checksum_text = "Missing Paper checksum.";

using PaperBuilds = std::vector<nlohmann::ordered_json>;

struct PaperChannels {
    bool stable = false;
    bool beta = false;
    bool operator==(const PaperChannels&) const = default;
};

constexpr auto json_fields(json::For<PaperChannels>) {
    return json::record<PaperChannels>("PaperChannels", json::field("stable", &PaperChannels::stable),
                                       json::field("beta", &PaperChannels::beta));
}

// The API's build list of one Minecraft version (an array; 8 MiB).
Result<PaperBuilds> fetch_paper_builds(const core::http::HttpClient& client, std::string_view minecraft_version);

// Whether any build is "STABLE" and any is "BETA", exactly so spelt.
PaperChannels paper_channels(const PaperBuilds& builds);

// The stable build with the greatest id (the later of equals), else, when allowed, the beta one.
Result<nlohmann::ordered_json> choose_paper_build(const PaperBuilds& builds, bool allow_beta);

// The build's server JAR from the file host, checked against its SHA-256 once downloaded.
Result<std::string> fetch_paper_jar(const core::http::HttpClient& client, const nlohmann::ordered_json& build);

// The channels offered for the installed server's Minecraft version. Blocking.
Result<PaperChannels> local_server_paper_channels(core::AppHandle& app);

}  // namespace ruvo::server::software
