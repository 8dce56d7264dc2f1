#pragma once
// The loader stage of a modpack launch. Fabric runs after the version record: the loader, its
// profile and libraries, and the mods folder named to the game by a JVM property; a version
// Fabric does not list launches plain. Forge and NeoForge run after the client jar: the build
// (with its cached answer), Java for the installer, the installation, the merged record, the
// loader's client jar and the instance folder the game runs in.

#include <boost/asio/awaitable.hpp>

#include "core/result.hpp"
#include "launch/launch_context.hpp"

namespace ruvo::launch {

// Only for a launch with a mods folder and the Fabric loader.
boost::asio::awaitable<Result<void>> run_fabric_stage(LaunchContext& launch);

// Only for a launch with a mods folder and the Forge or NeoForge loader.
boost::asio::awaitable<Result<void>> run_forge_stage(LaunchContext& launch);

}  // namespace ruvo::launch
