#pragma once
// The Fabric metadata service: whether a loader exists for a Minecraft version, which one a
// launch uses, and its launch profile. Blocking; `stop` ends a transfer.

#include <string>
#include <string_view>

#include "core/http/client.hpp"
#include "core/result.hpp"
#include "launch/basics/preparation.hpp"
#include "loaders/fabric_records.hpp"

namespace ruvo::loaders {

// "{fabric_meta}/v2/versions/loader/{minecraft}" and ".../{loader}/profile/json", each part
// percent-encoded.
std::string fabric_loader_list_url(std::string_view minecraft_version);
std::string fabric_profile_url(std::string_view minecraft_version, std::string_view loader_version);

// True when the service lists at least one loader; every failure is false.
bool fetch_fabric_loader_versions(const core::http::HttpClient& client, std::string_view minecraft_version,
                                  const launch::LaunchStop& stop = {});

// The first stable loader, else the first one.
Result<std::string> resolve_fabric_loader_version(const core::http::HttpClient& client,
                                                  std::string_view minecraft_version,
                                                  const launch::LaunchStop& stop = {});

Result<FabricProfile> fetch_fabric_profile(const core::http::HttpClient& client, std::string_view minecraft_version,
                                           std::string_view loader_version, const launch::LaunchStop& stop = {});

}  // namespace ruvo::loaders
