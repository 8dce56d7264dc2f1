#pragma once
// The interface mod's install before a modded launch: checks, the key and folder locks, then
// the jar kept, repaired or downloaded. Every failure but a cancelled preparation is reported
// inside the result.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/result.hpp"
#include "launch/basics/preparation.hpp"
#include "mods/ruvoui_records.hpp"

namespace ruvo::core {
class AppHandle;
}

namespace ruvo::mods {

// The result, or "LAUNCH_CANCELLED" once `stop` is cancelled.
boost::asio::awaitable<Result<RuvoUiEnsureResult>> install_ruvoui_external(std::shared_ptr<core::AppHandle> app,
                                                                           std::string folder,
                                                                           RuvoUiExternalSpec request,
                                                                           launch::LaunchStop stop);

// Body of `ensure_ruvoui_external`: the install in a preparation scope of `preparation_generation`
// (the current one when none is given).
boost::asio::awaitable<Result<RuvoUiEnsureResult>> ensure_ruvoui_external(
    std::shared_ptr<core::AppHandle> app, std::string folder, RuvoUiExternalSpec spec,
    std::optional<std::uint64_t> preparation_generation);

}  // namespace ruvo::mods
