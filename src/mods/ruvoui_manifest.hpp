#pragma once
// The interface mod's versions list from the maker's site, for the front end: kept 90 s in
// memory, and answered from memory up to a day old when the site cannot be reached.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/result.hpp"

namespace ruvo::mods {

// "https://www.{maker domain}/ruvoui/versions/".
std::string default_ruvoui_versions_url();

// Body of `fetch_ruvoui_manifest`: the document with every object's keys in ascending order.
boost::asio::awaitable<Result<nlohmann::ordered_json>> fetch_ruvoui_manifest(std::optional<std::string> url);

// The same with the cache's ages read from `now` (tests step it past 90 s and 24 h).
using RuvoUiVersionsClock = std::function<std::chrono::steady_clock::time_point()>;
boost::asio::awaitable<Result<nlohmann::ordered_json>> fetch_ruvoui_manifest_at(std::optional<std::string> url,
                                                                                 RuvoUiVersionsClock now);

}  // namespace ruvo::mods
