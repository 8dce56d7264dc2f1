#pragma once
// One Microsoft sign-in attempt as its window sees it: the outcome the window's handlers record
// (a code from Microsoft's redirect, or why there is none) for the poll that takes it over.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/app_handle.hpp"

namespace ruvo::accounts {

namespace login_outcome {
struct Pending {
    bool operator==(const Pending&) const = default;
};
struct Code {
    std::string code;  // percent-decoded
    bool operator==(const Code&) const = default;
};
struct Failed {
    std::string message;  // for the user
    bool operator==(const Failed&) const = default;
};
}  // namespace login_outcome

// What has become of a sign-in attempt: Pending, a Code from the redirect, or Failed.
struct LoginOutcome : std::variant<login_outcome::Pending, login_outcome::Code, login_outcome::Failed> {
    using Pending = login_outcome::Pending;
    using Code = login_outcome::Code;
    using Failed = login_outcome::Failed;
    using variant::variant;
};

// Shared by the sign-in state (while current) and the two handlers of its window. The lock
// guards the outcome only and is never held around anything else.
class LoginSession {
public:
    LoginOutcome outcome() const;
    void set_outcome(LoginOutcome outcome);
    // Moves Pending to Failed(message); any other outcome stays.
    void fail_if_pending(std::string message);

private:
    mutable std::mutex mutex_;
    LoginOutcome outcome_;
};

// What a navigation to `url` means for the sign-in: nothing when it is not Microsoft's desktop
// redirect (the page loads as usual), else the outcome its query gives.
std::optional<LoginOutcome> login_outcome_of_redirect(std::string_view url);

// The sign-in window's navigation handler: records the redirect's outcome, asks the window to
// close and cancels the navigation, so the redirect page never loads; every other address
// proceeds untouched.
bool on_login_redirect(LoginSession& session, core::AppHandle& app, std::string_view url);

// The sign-in window's load failure handler: a sign-in page that could not be loaded ends the
// attempt with the reason and closes the window, whose engine error page offers nothing to do.
void on_login_page_failed(LoginSession& session, core::AppHandle& app, std::string_view reason);

// The sign-in window's event handler: a window closed or gone before the redirect ends the
// attempt with "Sign-in window was closed".
void on_login_window_closed(LoginSession& session, core::WindowEventKind event);

}  // namespace ruvo::accounts
