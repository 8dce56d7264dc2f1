#pragma once
// The head icon of a skin the library keeps: made where it can be, and simply left out where it
// cannot (an address refused, a host down, an image too large): a library entry never waits on it.

#include <string>

#include <boost/asio/awaitable.hpp>

namespace ruvo::skins {

// The icon's PNG data URL, or empty when no icon could be made.
boost::asio::awaitable<std::string> head_icon_or_empty(std::string skin_url);

}  // namespace ruvo::skins
