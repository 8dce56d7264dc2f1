// The Microsoft sign-in window for real: WebKitGTK under Xvfb against the fake login service
// over plain http, which plays Microsoft's authorize page.

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <fmt/format.h>
#include <boost/asio/use_future.hpp>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include "accounts/account_store.hpp"
#include "accounts/login_poll.hpp"
#include "accounts/login_window.hpp"
#include "accounts/microsoft_tokens.hpp"
#include "core/folders.hpp"
#include "core/runtime_asio.hpp"
#include "shell_harness.hpp"
#include "support/fake_http_server.hpp"
#include "support/fake_minecraft_services.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "support/virtual_display.hpp"

namespace ruvo::test {
namespace sign_in_window_e2e {

using accounts::LoginOutcome;

constexpr FakeRoute authorize_page = fake_routes::microsoft_authorize;
constexpr FakeRoute hop_page{fake_hosts::microsoft_login, "GET", "/hop"};
// The page scripts put their findings in the query of requests to this route; the test reads them
// back from the journal.
constexpr FakeRoute page_report{fake_hosts::microsoft_login, "GET", "/report"};
// sign_in_gtk_window() finds the window by this exact title.
constexpr const char* window_title = "Sign in with Microsoft";

FakeResponse html_page(std::string_view script) {
    FakeResponse page;
    page.headers.add("Content-Type", "text/html; charset=utf-8");
    // The script goes in as an argument, so its own braces need no doubling; only the template is
    // parsed for them.
    page.body = fmt::format("<!doctype html><html><head><title>fake login</title></head><body><script>{}</script></body></html>",
                            script);
    return page;
}

// Reports what the page can reach, then hops to a second page of the fake.
constexpr std::string_view probing_script = R"(
const report = (q) => fetch('/report?' + q).catch(() => {});
(async () => {
  await report('shell=' + typeof window.__RUVO_SHELL__);
  let ipc = 'answered';
  try { await fetch('ruvo://localhost/__ruvo/ipc/list_accounts', {method: 'POST', body: '{}'}); } catch (e) { ipc = 'failed'; }
  await report('ipc=' + ipc);
  location.href = '/hop';
})();)";

// The redirect waits until the report has settled, so the hop is in the journal before the attempt
// ends. It runs in finally() so that a failed report does not leave the window open.
constexpr std::string_view denying_script = R"(
fetch('/report?hop=loaded').finally(() => {
  location.href = 'https://login.live.com/oauth20_desktop.srf?error_description=User%20cancelled&error=access_denied';
});)";

std::string outcome_text(const LoginOutcome& outcome) {
    if (const auto* code = std::get_if<LoginOutcome::Code>(&outcome)) return "Code(" + code->code + ")";
    if (const auto* failed = std::get_if<LoginOutcome::Failed>(&outcome)) return "Failed(" + failed->message + ")";
    return "Pending";
}

std::vector<std::string> report_targets(const FakeMinecraftServices& services) {
    std::vector<std::string> targets;
    // The target keeps its query, for example "/report?hop=loaded", and the order is that of the
    // journal.
    for (const auto& entry : services.journal(page_report)) targets.push_back(entry.request.target);
    return targets;
}

// Main thread: the sign-in GtkWindow, if open.
GtkWindow* sign_in_gtk_window() {
    GtkWindow* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        // A toplevel may have no title; g_strcmp0 accepts the null pointer that then comes back.
        if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(item->data)), window_title) == 0) found = GTK_WINDOW(item->data);
    }
    // This frees the list cells only; the windows stay with GTK.
    g_list_free(windows);
    return found;
}

// A loopback port that refuses every connection while this lives: bound, never listening. (Not a
// fixed closed port: web engines refuse some low ports themselves, without a load failure.)
class RefusingPort {
public:
    RefusingPort() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // The port was left at 0 in the zeroed address, so bind() lets the system choose a free
        // one and getsockname() tells which it was.
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            throw std::runtime_error("no loopback port to refuse on");
        }
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(socket_); }
    // A copy would close the same descriptor a second time.
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    std::string origin() const { return fmt::format("http://127.0.0.1:{}", port_); }

private:
    int socket_;
    unsigned port_ = 0;
};

// Drives sign-ins from a thread other than the app's main one. Its calls block, and
// on_main_thread() waits for work that the main loop has to run, so using it from that loop would
// stall both. One OAuthState serves all the attempts, as it would in the running launcher.
class SignInDriver {
public:
    // The handle's deleter does nothing because the app belongs to the caller, which must keep it
    // alive longer than this driver.
    SignInDriver(shell::App& app, FakeMinecraftServices& services)
        : app_(app), handle_(&app, [](core::AppHandle*) {}), services_(services) {}

    // The coroutine runs on the runtime executor while this thread waits on its future. A good
    // result means that the attempt has begun; how it ends is read through settled_outcome().
    Result<accounts::LoginStarted> start() {
        return boost::asio::co_spawn(core::runtime_executor(), accounts::start_microsoft_login(handle_, state_),
                                     boost::asio::use_future)
            .get();
    }

    // The attempt's outcome once its window is gone (at most a minute).
    std::string settled_outcome() {
        // The session is taken once, before the wait, so the outcome reported belongs to this
        // attempt. Without a session the loop runs its full time and the text at the end says so.
        const auto session = state_.current();
        for (int i = 0; i < 600; ++i) {
            // Both conditions are needed: an outcome can be set while the window is still open,
            // and the next attempt should not meet the old window.
            if (!app_.find_window(accounts::SIGN_IN_WINDOW_LABEL) && session &&
                !std::holds_alternative<LoginOutcome::Pending>(session->outcome())) {
                return outcome_text(session->outcome());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // Running out of time gives a text instead of an exception, so the caller's comparison
        // fails and prints how far the attempt got.
        return "(window still open: " + (session ? outcome_text(session->outcome()) : "no session") + ")";
    }

    // The poll's answer as the front end reads it.
    std::string poll() {
        const auto status = boost::asio::co_spawn(core::runtime_executor(), accounts::poll_microsoft_login(handle_, state_),
                                                  boost::asio::use_future)
                                .get();
        return accounts::write_login_poll_status(status);
    }

    // Runs fn on the app's main thread and hands back its result. fn must return a value, since it
    // is passed to set_value(), and it may refer to the caller's locals because the caller waits
    // here.
    template <class Fn>
    auto on_main_thread(Fn fn) {
        std::promise<decltype(fn())> done;
        auto answer = done.get_future();
        app_.run_on_main_thread([&] { done.set_value(fn()); });
        return answer.get();
    }

    bool wait_for_requests(const FakeRoute& route, std::size_t count) {
        for (int i = 0; i < 600 && services_.journal(route).size() < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // The journal is read once more, so a request that came during the last pause still
        // counts.
        return services_.journal(route).size() >= count;
    }

private:
    shell::App& app_;
    std::shared_ptr<core::AppHandle> handle_;
    FakeMinecraftServices& services_;
    accounts::OAuthState state_;
};

void check_window_settings(SignInDriver& driver) {
    // GTK is only touched on the main thread, so the lambda turns the settings into text there and
    // the comparison happens here.
    const auto described = driver.on_main_thread([] {
        auto* window = sign_in_gtk_window();
        if (!window) return std::string("no window");
        int width = 0, height = 0;
        gtk_window_get_default_size(window, &width, &height);
        // GTK returns gboolean, an integer type; comparing with 0 makes a bool, which prints as
        // true or false.
        return fmt::format("{}x{} resizable {} decorated {}", width, height, gtk_window_get_resizable(window) != 0,
                           gtk_window_get_decorated(window) != 0);
    });
    EXPECT_EQ(described, "520x720 resizable false decorated true");
}

// The attempts share one driver and one set of journals, so counts and indexes build up from block
// to block and the order of the blocks matters. A failed ASSERT leaves only this function; the
// caller still requests the exit that ends the run loop.
void drive_sign_ins(shell::App& app, FakeMinecraftServices& services) {
    SignInDriver driver(app, services);
    // A page that probes, sets a cookie, hops, and is denied.
    auto probing = html_page(probing_script);
    probing.headers.add("Set-Cookie", "signin=first; Path=/");
    services.push(authorize_page, probing);
    services.route(hop_page, [](const RecordedRequest&) { return html_page(denying_script); });
    services.route(page_report, [](const RecordedRequest&) { return FakeResponse{.status = 204}; });
    // The hold must be in place before start(). It keeps the authorize request unanswered, so the
    // window stays open while its settings are checked, and the release below lets the page load.
    services.hold(authorize_page);
    ASSERT_TRUE(driver.start());
    ASSERT_TRUE(services.wait_until_held(authorize_page));
    check_window_settings(driver);
    services.release(authorize_page);
    EXPECT_EQ(driver.settled_outcome(), "Failed(Microsoft login denied: User cancelled)");
    EXPECT_EQ(driver.poll(), R"({"status":"error","message":"Microsoft login denied: User cancelled","resumable":false})");
    // The first poll took the finished session with it, so a second one finds none.
    EXPECT_EQ(driver.poll(),
              R"({"status":"error","message":"No login session in progress. Start sign-in again.","resumable":false})");
    // The order is fixed because the script awaits each report before the next step. "undefined"
    // shows that the page sees no shell object, and "failed" that its call to the app's command
    // address got no answer.
    EXPECT_EQ(report_targets(services),
              (std::vector<std::string>{"/report?shell=undefined", "/report?ipc=failed", "/report?hop=loaded"}));
    ASSERT_EQ(services.journal(hop_page).size(), 1u);
    // Within one window the cookie set by the first page does reach the second, which gives the
    // check on the next attempt its meaning.
    EXPECT_EQ(services.journal(hop_page)[0].request.headers.get("Cookie"), "signin=first");

    // A fragment in place of the query; the first window's cookie is not sent.
    services.push(authorize_page, html_page("location.href = 'https://login.live.com/oauth20_desktop.srf#code=x';"));
    ASSERT_TRUE(driver.start());
    EXPECT_EQ(driver.settled_outcome(), "Failed(Missing query in Microsoft redirect)");
    ASSERT_EQ(services.journal(authorize_page).size(), 2u);
    EXPECT_EQ(services.journal(authorize_page)[1].request.headers.get("Cookie"), std::nullopt);
    // A recorded target has no scheme or host, so the origin is cut off the front of the full
    // address before comparing path and query.
    EXPECT_EQ(services.journal(authorize_page)[1].request.target, accounts::microsoft_authorize_address().substr(
                                                                      services.origin(fake_hosts::microsoft_login).size()));

    // The server's redirect with the code: the redirect page never loads.
    services.push(authorize_page, FakeResponse::redirect("https://login.live.com/oauth20_desktop.srf?code=ab%41"));
    ASSERT_TRUE(driver.start());
    // The redirect carries "ab%41", and %41 is the letter A, so the decoded code is "abA", the one
    // the fake account is set up with.
    EXPECT_EQ(driver.settled_outcome(), "Code(abA)");
    EXPECT_EQ(driver.poll(), fmt::format(R"({{"status":"success","account":{{"id":"{}","username":"{}","avatar_url":""}}}})",
                                         services.account().profile_id, services.account().profile_name));
    const auto token_requests = services.journal(fake_routes::microsoft_token);
    // Exactly one request shows that neither the denied attempt nor the one without a query went
    // on to ask for a token.
    ASSERT_EQ(token_requests.size(), 1u);
    EXPECT_EQ(token_requests[0].request.body,
              "client_id=00000000402b5328&grant_type=authorization_code&code=abA&redirect_uri=https%3A%2F%2Flogin.live.com"
              "%2Foauth20_desktop.srf&scope=service%3A%3Auser.auth.xboxlive.com%3A%3AMBI_SSL");
    const auto store = accounts::load_account_store(&app);
    ASSERT_TRUE(store) << store.error();
    EXPECT_EQ(store->active_account_id, services.account().profile_id);
    const auto file = TempDir::read(core::app_data_folder(&app) / "accounts.json");
    EXPECT_NE(file.find("secrets_protected"), std::string::npos) << file;  // sealed
    // The token must not appear as plain text anywhere in the file, whatever field it might have
    // ended up in.
    EXPECT_EQ(file.find(services.account().minecraft_access_token), std::string::npos) << file;

    // Closed by hand while the page shows.
    // The page reports once its script runs, so the window is closed while it shows.
    services.push(authorize_page, html_page("document.title = 'waiting'; fetch('/report?shown=1').catch(() => {});"));
    // Earlier attempts have reported already: the first left three entries, so the wait below is
    // for a fourth. The count has to be taken before start(), or the new report could be included
    // in it.
    const auto reports_before = services.journal(page_report).size();
    ASSERT_TRUE(driver.start());
    ASSERT_TRUE(driver.wait_for_requests(page_report, reports_before + 1));
    // The result tells whether there was a window to close, so a missing one fails here and not as
    // a timeout later.
    EXPECT_TRUE(driver.on_main_thread([] {
        auto* window = sign_in_gtk_window();
        if (window) gtk_window_close(window);  // as the title bar's close button does
        return window != nullptr;
    }));
    EXPECT_EQ(driver.settled_outcome(), "Failed(Sign-in window was closed)");

    // The sign-in page cannot be loaded: the attempt ends with the engine's reason and the window
    // closes, rather than showing the engine's error page while the launcher waits.
    RefusingPort refusing;
    FakeHttpServer untrusted({.https = true});  // the test CA is no authority to the window
    const struct {
        const char* what;
        std::string origin;
        const char* reason;
    } unreachable_pages[] = {
        {"connection refused", refusing.origin(), "Connection refused"},
        {"untrusted certificate", untrusted.origin(), "TLS certificate"},
    };
    for (const auto& page : unreachable_pages) {
        SCOPED_TRACE(page.what);
        ScopedEndpoints unreachable([&](core::http::Endpoints& e) { e.microsoft_login = page.origin; });
        ASSERT_TRUE(driver.start());
        const auto outcome = driver.settled_outcome();
        // The engine's full wording is not pinned: only the launcher's own prefix and a fragment
        // of the reason are compared.
        EXPECT_TRUE(outcome.starts_with("Failed(The sign-in page could not be loaded: ")) << outcome;
        EXPECT_NE(outcome.find(page.reason), std::string::npos) << outcome;
        // The text measured against has nothing after the colon, so a longer outcome carries some
        // reason.
        EXPECT_GT(outcome.size(), std::string_view("Failed(The sign-in page could not be loaded: )").size()) << outcome;
    }
}

TEST(SignInWindowEndToEnd, RedirectsCookiesIsolationAndClosingInARealWindow) {
    const auto run = run_disabled_tests_in_virtual_display("DISABLED_SignInWindowChild.*");
    EXPECT_EQ(run.exit_code, 0) << run.output;
    // A filter that matches no test can also end with exit code 0, so the exit code alone would
    // not show that the child test ran.
    EXPECT_TRUE(passed_one_test(run)) << run.output;
}

// Runs only inside the virtual display that the test above starts.
TEST(DISABLED_SignInWindowChild, SixSignInsAgainstTheFakeAuthorizePage) {
    FakeAccount account;
    // This must equal the decoded code in the redirect that drive_sign_ins() pushes.
    account.authorization_code = "abA";
    FakeMinecraftServices services({.account = account, .microsoft_over_http = true});
    ScopedEndpoints endpoints([&](core::http::Endpoints& e) { services.apply_to(e); });
    TempDir home;
    ScopedEnv config_home("XDG_CONFIG_HOME", (home / "config").c_str());  // the sealing key's folder
    shell::ShellConfig config;
    config.app_data_dir = home / "data";
    config.backend = shell::BackendKind::desktop;
    config.windows = {shell::WindowOptions{.label = "main", .title = "RUVO", .url = "index.html"}};
    // With no grants, a local page's program commands pass and every "plugin:" command is refused.
    config.access_check = [](const shell::AccessRequest& request) { return table_access_check({}, request); };
    TableSink sink;
    config.command_sink = [&](shell::CommandCall call) { return sink(std::move(call)); };
    config.asset_source = fixture_assets;
    std::vector<std::string> launched;  // main thread only
    config.url_launcher = [&](std::string_view url) {
        launched.emplace_back(url);
        return Result<void>{};
    };
    auto app = shell::AppBuilder(std::move(config)).build();
    ASSERT_TRUE(app) << app.error();
    // run() keeps this thread busy as the app's main thread, so the sign-ins are driven from a
    // second one. Its exit request comes after they finish, and it is what lets run() return.
    std::thread driver([&] {
        drive_sign_ins(**app, services);
        (*app)->request_exit(0);
    });
    const int code = (*app)->run();
    driver.join();
    EXPECT_EQ(code, 0);
    // front() is evaluated only when the expectation fails, which means the list has an entry.
    EXPECT_TRUE(launched.empty()) << launched.front();  // nothing went to the user's browser
    for (const auto& call : sink.calls()) EXPECT_EQ(call.window, "main") << call.name;  // the app page's own
}

}  // namespace sign_in_window_e2e
}  // namespace ruvo::test
