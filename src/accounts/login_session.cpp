/*
 * Turns what happens in the sign-in window into one LoginOutcome. The redirect handler parses the
 * address and stores a code or a failure, while the load failure and close handlers store a
 * failure only if nothing has been decided yet. This precedence lets a recorded code survive the
 * closing of the window that follows it. The poll reads the result through the same session, whose
 * mutex covers each read and write.
 */
#include "accounts/login_session.hpp"

#include <vector>

#include <fmt/format.h>

#include "accounts/microsoft_tokens.hpp"
#include "core/text/percent.hpp"
#include "core/text/split.hpp"
#include "core/text/utf8.hpp"

namespace ruvo::accounts {
namespace login_session_detail {

// The first ill-formed sequence, in the decoder's words.
std::string utf8_error_text(std::string_view bytes) {
    // Steps over well-formed characters, so the index counts bytes: after "ab" a broken sequence
    // is reported from index 2. The caller has already found the text invalid; the last return
    // covers a walk that meets no fault.
    for (std::size_t index = 0; index < bytes.size();) {
        const auto step = core::decode_utf8_step(bytes.substr(index));
        if (!step.valid) return fmt::format("invalid utf-8 sequence of {} bytes from index {}", step.length, index);
        index += step.length;
    }
    return "invalid utf-8";
}

// Percent-decoded text that must be UTF-8: the text, or Failed with the decoder's words.
LoginOutcome decoded_or_failed(std::string_view value, std::string_view message_format) {
    // An empty message_format asks for a Code, any other for a Failed text with one "{}" for the
    // decoded value. That value is an argument and not part of the format, so braces in it are
    // harmless. UTF-8 is checked after decoding, because escapes such as %FF only become bad bytes
    // there.
    auto decoded = core::percent_decode(value);
    if (!core::is_valid_utf8(decoded)) return LoginOutcome::Failed{utf8_error_text(decoded)};
    if (message_format.empty()) return LoginOutcome::Code{std::move(decoded)};
    return LoginOutcome::Failed{fmt::format(fmt::runtime(message_format), decoded)};
}

struct QueryPair {
    std::string_view key;
    std::string_view value;  // empty when the pair has no "="
};

// Splits at the first "=", so "code=a=b" gives the value "a=b".
QueryPair split_pair(std::string_view pair) {
    const auto equals = pair.find('=');
    if (equals == std::string_view::npos) return {pair, {}};
    return {pair.substr(0, equals), pair.substr(equals + 1)};
}

// The description of an error: the first "error_description=" pair of the whole query, which
// may stand before the error, else the error's own value.
std::string_view error_description(const std::vector<std::string_view>& pairs, std::string_view error) {
    constexpr std::string_view prefix = "error_description=";
    for (const auto pair : pairs) {
        // The value is returned still percent-encoded; decoded_or_failed decodes it.
        if (pair.starts_with(prefix)) return pair.substr(prefix.size());
    }
    return error;
}

// The first "code" or "error" pair decides, whatever follows: "x=1&code=M1&error=e" gives the code
// M1.
LoginOutcome outcome_of_query(std::string_view query) {
    const auto pairs = core::split_text(query, '&');
    for (const auto raw : pairs) {
        const auto pair = split_pair(raw);
        if (pair.key == "code") return decoded_or_failed(pair.value, {});
        if (pair.key == "error") return decoded_or_failed(error_description(pairs, pair.value), "Microsoft login denied: {}");
    }
    return LoginOutcome::Failed{"No authorization code received from Microsoft"};
}

}  // namespace login_session_detail

LoginOutcome LoginSession::outcome() const {
    std::lock_guard lock(mutex_);
    return outcome_;
}

void LoginSession::set_outcome(LoginOutcome outcome) {
    // Overwrites unconditionally, so a redirect replaces a failure recorded earlier.
    std::lock_guard lock(mutex_);
    outcome_ = std::move(outcome);
}

void LoginSession::fail_if_pending(std::string message) {
    std::lock_guard lock(mutex_);
    // Test and write share one lock; otherwise a code recorded between them would be lost.
    if (std::holds_alternative<LoginOutcome::Pending>(outcome_)) outcome_ = LoginOutcome::Failed{std::move(message)};
}

std::optional<LoginOutcome> login_outcome_of_redirect(std::string_view url) {
    if (!url.starts_with(MICROSOFT_REDIRECT_URI)) return std::nullopt;
    const auto question = url.find('?');
    if (question == std::string_view::npos) return LoginOutcome::Failed{"Missing query in Microsoft redirect"};
    auto query = url.substr(question + 1);
    // The query ends at a second "?": "?code=M1?x=2" is read as "code=M1". Without one, find gives
    // npos and substr keeps everything.
    query = query.substr(0, query.find('?'));
    return login_session_detail::outcome_of_query(query);
}

bool on_login_redirect(LoginSession& session, core::AppHandle& app, std::string_view url) {
    auto outcome = login_outcome_of_redirect(url);
    if (!outcome) return true;
    // Recorded before the close, since the close handler fails an attempt it still finds pending.
    session.set_outcome(std::move(*outcome));
    // A close request, so the window's event handler sees it (and leaves the outcome alone).
    if (const auto window = app.find_window(SIGN_IN_WINDOW_LABEL)) (void)window->close();
    return false;
}

void on_login_page_failed(LoginSession& session, core::AppHandle& app, std::string_view reason) {
    // The reason is stored first, so the closing that follows cannot replace it with the general
    // text.
    session.fail_if_pending(fmt::format("The sign-in page could not be loaded: {}", reason));
    if (const auto window = app.find_window(SIGN_IN_WINDOW_LABEL)) (void)window->close();
}

void on_login_window_closed(LoginSession& session, core::WindowEventKind event) {
    // A close request and the destruction may both arrive for one window; the second then changes
    // nothing.
    if (event != core::WindowEventKind::close_requested && event != core::WindowEventKind::destroyed) return;
    session.fail_if_pending("Sign-in window was closed");
}

}  // namespace ruvo::accounts
