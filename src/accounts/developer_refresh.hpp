#pragma once
// The developer's look at the Minecraft services refresh: sent once with the active account's
// stored tokens, the answer shown with every token hidden. Nothing is stored or paused.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/result.hpp"

namespace ruvo::core {
class AppHandle;
}

namespace ruvo::accounts {

// Characters of an answer that is not a JSON object shown at most.
inline constexpr std::size_t shown_answer_characters = 300;

// "HTTP {status}: {body}" for any status; an error only when no account is active or no answer came.
boost::asio::awaitable<Result<std::string>> dev_test_minecraft_refresh(std::shared_ptr<core::AppHandle> app);

// {body} of that text: a JSON object compact with its members in byte order, else the first
// 300 characters; either way no token member or pair shows its value, at any depth.
std::string shown_refresh_answer(std::string_view body);

}  // namespace ruvo::accounts
