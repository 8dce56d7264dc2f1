#pragma once
// Opening the server overview from the front end or the automation: one opening at a time, so
// a second request finds the window the first one made.

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "core/app_handle.hpp"
#include "core/result.hpp"

namespace ruvo::server {

// Brings an open overview forward, or creates one for the configured server. `focus` false for
// the automation, which must not take the keyboard from the player.
boost::asio::awaitable<Result<void>> open_server_overview(std::shared_ptr<core::AppHandle> app, bool focus);

// Command body.
boost::asio::awaitable<Result<void>> local_server_open_overview(std::shared_ptr<core::AppHandle> app);

}  // namespace ruvo::server
