#pragma once
// The fetch of the maker's mod blacklist for the front end. It never fails: every outcome is
// logged, and anything but a readable list answers null so that the front end goes on without.

#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/app_handle.hpp"
#include "core/http/client.hpp"
#include "mods/mod_blacklist.hpp"

namespace ruvo::mods {

// "{maker_backend}/backend/blacklist.json".
std::string mod_blacklist_url();

// One blocking fetch with its two or three log lines; none when no list could be had.
std::optional<ModBlacklist> fetch_mod_blacklist_blocking(core::AppHandle& app, const core::http::HttpClient& client);

// Body of `fetch_mod_blacklist`: the list as JSON, or null.
boost::asio::awaitable<nlohmann::ordered_json> fetch_mod_blacklist(std::shared_ptr<core::AppHandle> app);

}  // namespace ruvo::mods
