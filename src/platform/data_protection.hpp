#pragma once
// Sealing secrets so that only the same user on the same machine can open them again: the
// account tokens and the sharing setup are stored this way.
//
// A blob is authenticated encryption under the per-user key (platform/user_key.hpp). The
// optional entropy is bound in as associated data: opening needs exactly the entropy, or the
// absence of one, that sealing used.

#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::platform {

// The sealed blob, or "Windows could not protect the data for your account." (also when the
// per-user key cannot be read or made).
Result<std::string> protect_for_current_user(
    std::string_view plain, std::optional<std::string_view> entropy = std::nullopt);

// The plain bytes, or "The protected data is empty." for an empty blob (without touching the
// key), or "This data can only be opened by the Windows account that saved it." for every other
// failure: another key, other entropy, a damaged or unknown blob.
Result<std::string> unprotect_for_current_user(
    std::string_view blob, std::optional<std::string_view> entropy = std::nullopt);

}  // namespace ruvo::platform
