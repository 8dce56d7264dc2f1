#pragma once
// What every step of the Microsoft sign-in shares: the consumer login service's constants, the
// tokens of a sign-in in progress with the slot that keeps them for a resume, the reader of the
// token endpoint's answers and the test of whether a sign-in failure is worth another try.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::accounts {

// The game's public client id at Microsoft.
inline constexpr std::string_view MICROSOFT_CLIENT_ID = "00000000402b5328";
// The desktop redirect; Microsoft compares it byte for byte, so it stays the public address
// even when tests move the login service.
inline constexpr std::string_view MICROSOFT_REDIRECT_URI = "https://login.live.com/oauth20_desktop.srf";
inline constexpr std::string_view MICROSOFT_SCOPE = "service::user.auth.xboxlive.com::MBI_SSL";
inline constexpr std::string_view SIGN_IN_WINDOW_LABEL = "microsoft-login";

// The authorize and token addresses on the endpoints record's `microsoft_login`
// ("https://login.live.com/oauth20_authorize.srf" and ".../oauth20_token.srf" by default).
std::string microsoft_authorize_url();
std::string microsoft_token_url();

// The Microsoft tokens of a sign-in in progress.
struct MicrosoftTokens {
    std::string access_token;
    std::string refresh_token;
    std::uint64_t expires_in = 3600;  // seconds, as Microsoft stated them
    std::chrono::steady_clock::time_point obtained_at{};
};

// The one process-wide slot for the tokens of a sign-in that may be resumed. Never on disk;
// the lock is held only for the swap itself.
class KeptMicrosoftTokens {
public:
    void replace(MicrosoftTokens tokens);
    std::optional<MicrosoftTokens> take();
    void clear();

private:
    std::mutex mutex_;
    std::optional<MicrosoftTokens> tokens_;
};

KeptMicrosoftTokens& kept_microsoft_tokens();

// One answer of the token endpoint; every field may be absent.
struct MicrosoftTokenAnswer {
    std::optional<std::string> access_token;
    std::optional<std::string> refresh_token;
    std::optional<std::uint64_t> expires_in;
    std::optional<std::string> error;
    std::optional<std::string> error_description;

    bool operator==(const MicrosoftTokenAnswer&) const = default;
};

// Reads a JSON answer (text that begins with "{") or form-encoded pairs. An answer without
// tokens is no failure here: the callers judge the fields.
Result<MicrosoftTokenAnswer> parse_microsoft_token_response(std::string_view body);

// Decimal digits with an optional leading "+", within u64; nothing for any other text.
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text);

// True when the message is one that no retry can overcome (a banned account, no Xbox or
// Minecraft profile, ...), by the phrases the messages of the sign-in chain carry.
bool is_final_login_error(std::string_view message);

}  // namespace ruvo::accounts
