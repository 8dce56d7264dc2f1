/*
 * Runs the renewal of a stored Minecraft token against fake services and a real account store in a
 * temporary directory. A renewal reads the account, checks its remaining time against the margin
 * of its mode, tries the Minecraft refresh and, if that is refused, goes through the Microsoft
 * sign-in chain before writing the result back. Failures pause the account for a while, and a lock
 * keeps two renewals from overlapping. The pauses are shared by all tests, so the fixture clears
 * them before and after each one. The last tests drive the background loop with a replaced sleep,
 * so no interval is really waited out.
 */
#include "accounts/session_refresh.hpp"

#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "accounts/account_store.hpp"
#include "accounts/sign_in_harness.hpp"
#include "support/recording_app_handle.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::accounts {
namespace {

namespace routes = test::fake_routes;
using namespace std::chrono_literals;

// The fixture registers this route itself and gives it a default answer that succeeds.
constexpr test::FakeRoute minecraft_refresh_route{test::fake_hosts::minecraft_services, "POST",
                                                  "/authentication/refresh"};
// A fixed start time makes expected expiries exact sums.
constexpr std::int64_t renewal_test_now = 1'800'000'000;

test::FakeResponse renewal_json_answer(const nlohmann::json& body, int status = 200) {
    test::FakeResponse response{.status = status, .body = body.dump()};
    response.headers.add("Content-Type", "application/json");
    return response;
}

// One stored, active account "acc" on the fake services, a clock the test sets, and stderr
// captured around each renewal.
class SessionRenewalOnFake : public test::SignInServicesTest {
public:
    // Clears pauses that another test may have left, since one for "acc" would silently stop the
    // renewals here. The route's answer is the default; an answer queued with push replaces it for
    // one request.
    SessionRenewalOnFake() {
        renewal_pauses().clear();
        services.route(minecraft_refresh_route, [](const test::RecordedRequest&) {
            return renewal_json_answer({{"access_token", "mc-access-renewed"},
                                        {"refresh_token", "mc-refresh-renewed"},
                                        {"expires_in", 86400}});
        });
    }
    ~SessionRenewalOnFake() override { renewal_pauses().clear(); }

    // Called without an account, it stores the standard "acc" with a full set of old tokens. The
    // expiry is counted from the test clock, so 0 means expiring right now and a negative number
    // already expired. Storing also makes the account active.
    void store_account(std::int64_t seconds_left_now, StoredAccount account = {}) {
        if (account.id.empty()) {
            account = {.id = "acc",
                       .username = "Steve",
                       .msa_refresh_token = "msa-old",
                       .mc_access_token = "mc-access-old",
                       .mc_refresh_token = "mc-refresh-old"};
        }
        account.expires_at = now + seconds_left_now;
        // ASSERT_TRUE returns from the function it stands in, which is why this helper returns
        // void.
        ASSERT_TRUE(store_signed_in_account(app.get(), account, SignedInAccount::make_active));
    }
    // Reads the store from disk each time, so the tests see what was really saved. An unknown id
    // gives an empty account, which makes the field comparisons fail without a crash.
    StoredAccount stored(std::string_view id = "acc") const {
        auto store = load_account_store(app.get());
        EXPECT_TRUE(store) << store.error();
        for (const auto& account : store.value_or(AccountStore{}).accounts) {
            if (account.id == id) return account;
        }
        return {};
    }
    UnixClock clock() {
        // The lambda refers to the fixture, so a later change to now is seen by the next reading,
        // even from a clock handed out earlier.
        return [this] { return now; };
    }
    // Runs one renewal and gives what it wrote to standard error.
    std::string renew(RenewalMode mode, std::string id = "acc") {
        // GoogleTest allows one capture of standard error at a time, so a test that captures it by
        // itself must call the renewal directly and not through this helper.
        testing::internal::CaptureStderr();
        test::run_sign_in_task(renew_minecraft_token(app, std::move(id), mode, clock()));
        return testing::internal::GetCapturedStderr();
    }
    // Counts since the start of the test, so a test with several renewals has to compare before
    // and after.
    std::size_t refresh_requests() const { return services.journal(minecraft_refresh_route).size(); }

    // Declared first because the two members below build their paths from it; members are also
    // destroyed in reverse order, so the directory goes after them.
    test::TempDir home;
    // Points the configuration directory into the temporary one, which keeps the test away from
    // the user's own files.
    test::ScopedEnv secrets_home{"XDG_CONFIG_HOME", (home / "config").c_str()};
    // Shared ownership, because renewals and the background loop take the handle as a shared
    // pointer and may still hold it when the fixture is gone.
    std::shared_ptr<test::RecordingAppHandle> app = std::make_shared<test::RecordingAppHandle>(home / "app-data");
    std::int64_t now = renewal_test_now;
};

// The margin is inclusive: with 300 seconds left an on-demand or launch renewal goes ahead, with
// 301 it does not. The periodic mode renews earlier, from 3600 seconds on. A token that expired 50
// seconds ago is renewed like any other.
TEST_F(SessionRenewalOnFake, RenewsOnlyWithinTheMarginOfItsMode) {
    struct Row {
        RenewalMode mode;
        std::int64_t left;
        bool renewed;
    };
    const Row rows[] = {
        {RenewalMode::OnDemand, 301, false}, {RenewalMode::OnDemand, 300, true}, {RenewalMode::OnDemand, -50, true},
        {RenewalMode::Launch, 301, false},   {RenewalMode::Launch, 300, true},   {RenewalMode::Periodic, 3601, false},
        {RenewalMode::Periodic, 3600, true},
    };
    for (const auto& row : rows) {
        // Puts the old tokens and a new expiry back, so a renewal in one row does not carry over
        // into the next.
        store_account(row.left);
        const auto before = refresh_requests();
        EXPECT_EQ(renew(row.mode), "");
        EXPECT_EQ(refresh_requests() - before, row.renewed ? 1u : 0u) << int(row.mode) << " " << row.left;
        const auto account = stored();
        EXPECT_EQ(account.mc_access_token, row.renewed ? "mc-access-renewed" : "mc-access-old");
        EXPECT_EQ(account.expires_at, row.renewed ? now + 86400 : now + row.left);
        // The Minecraft refresh was enough, so the Microsoft token is neither used nor replaced.
        EXPECT_EQ(account.msa_refresh_token, "msa-old");
    }
    const auto sent = services.journal(minecraft_refresh_route);
    ASSERT_FALSE(sent.empty());
    // The first entry comes from the first row that renews, and its body shows that both stored
    // Minecraft tokens are sent.
    EXPECT_EQ(sent[0].request.body, R"({"accessToken":"mc-access-old","refreshToken":"mc-refresh-old"})");
    EXPECT_EQ(test::own_headers(sent[0].request),
              (std::vector<std::pair<std::string, std::string>>{{"Content-Type", "application/json"}}));
}

// The 401 does not count as a failure of the renewal: the Microsoft token is exchanged next and a
// new login follows. Nothing is logged, and both the new Microsoft token and the new Minecraft
// token are stored.
TEST_F(SessionRenewalOnFake, ARefusedMinecraftRefreshGoesOnToTheMicrosoftPath) {
    store_account(0);
    services.push(minecraft_refresh_route, {.status = 401, .body = "{}"});
    EXPECT_EQ(renew(RenewalMode::OnDemand), "");
    const auto account = stored();
    EXPECT_EQ(account.msa_refresh_token, services.account().microsoft_refresh_token);
    EXPECT_EQ(account.mc_access_token, services.account().minecraft_access_token);
    // The login gave no refresh token: the stored one stays.
    EXPECT_EQ(account.mc_refresh_token, "mc-refresh-old");
    EXPECT_EQ(account.expires_at, now + 86400);
    const auto token_requests = services.journal(routes::microsoft_token);
    ASSERT_EQ(token_requests.size(), 1u);
    // The separators on both sides make sure the whole value is msa-old and not just its
    // beginning.
    EXPECT_NE(token_requests[0].request.body.find("&refresh_token=msa-old&"), std::string::npos);
    EXPECT_EQ(services.journal(routes::minecraft_login).size(), 1u);
    // The account is already known, so its profile is not loaded again.
    EXPECT_TRUE(services.journal(routes::minecraft_profile).empty());
}

// An answer without a refresh token must not erase the stored one, or the next renewal would have
// nothing to send. The lifetime comes as the string "600" and is still added to the clock.
TEST_F(SessionRenewalOnFake, AMinecraftRefreshWithoutARefreshTokenKeepsTheStoredOne) {
    store_account(10);
    services.push(minecraft_refresh_route, renewal_json_answer({{"access_token", "mc-new"}, {"expires_in", "600"}}));
    EXPECT_EQ(renew(RenewalMode::OnDemand), "");
    const auto account = stored();
    EXPECT_EQ(account.mc_access_token, "mc-new");
    EXPECT_EQ(account.mc_refresh_token, "mc-refresh-old");
    EXPECT_EQ(account.msa_refresh_token, "msa-old");
    EXPECT_EQ(account.expires_at, now + 600);
}

// Both ways have to fail before the account is paused: the Minecraft refresh answers 500, then the
// Microsoft token request is refused. The log line names the second error. The stored tokens stay,
// so a later try can still use them.
TEST_F(SessionRenewalOnFake, AFailurePausesTheAccountForThreeHundredSecondsExceptForALaunch) {
    store_account(0);
    services.push(minecraft_refresh_route, {.status = 500});
    services.push(routes::microsoft_token, {.status = 400, .body = R"({"error":"invalid_grant"})"});
    EXPECT_EQ(renew(RenewalMode::OnDemand), "[VO] Renewing Minecraft token failed, pausing 300s: invalid_grant\n");
    EXPECT_EQ(renewal_pauses().until("acc"), now + 300);
    EXPECT_EQ(stored().msa_refresh_token, "msa-old");

    const auto requests = services.journal().size();
    // One second before the pause ends, neither the on-demand nor the periodic mode sends anything
    // or logs anything.
    now += 299;
    EXPECT_EQ(renew(RenewalMode::OnDemand), "");
    EXPECT_EQ(renew(RenewalMode::Periodic), "");
    EXPECT_EQ(services.journal().size(), requests);

    // A launch ignores the pause and tries again. Nothing is queued any more, so the default
    // answer succeeds, and the success removes the pause. The two refresh requests are the failed
    // one and this one.
    EXPECT_EQ(renew(RenewalMode::Launch), "");
    EXPECT_EQ(refresh_requests(), 2u);
    EXPECT_EQ(renewal_pauses().until("acc"), std::nullopt);
}

// The end is exclusive: paused at 299 seconds, free again at 300. A pause belongs to one account
// id, so "other" is not held back.
TEST_F(SessionRenewalOnFake, APauseEndsExactlyThreeHundredSecondsAfterTheExpiryCheck) {
    set_renewal_pause("acc", now + 300);
    EXPECT_TRUE(is_renewal_paused("acc", now + 299));
    EXPECT_FALSE(is_renewal_paused("acc", now + 300));
    EXPECT_FALSE(is_renewal_paused("other", now));
    store_account(0);
    // The token was stored as expiring at the old time, so moving the clock ends the pause and
    // leaves the token 300 seconds overdue.
    now += 300;
    EXPECT_EQ(renew(RenewalMode::OnDemand), "");
    EXPECT_EQ(refresh_requests(), 1u);
}

// The Microsoft step succeeds here and gives a new refresh token, but the chain breaks afterwards.
// The store must then still hold the complete old set, not a mix of old and new. The XErr code in
// the body selects the readable message.
TEST_F(SessionRenewalOnFake, AnXstsFailureAfterTheMicrosoftRefreshKeepsTheOldMicrosoftToken) {
    store_account(0);
    services.push(minecraft_refresh_route, {.status = 401});
    services.push(routes::xsts_authorize, {.status = 401, .body = R"({"XErr":2148916235})"});
    EXPECT_EQ(renew(RenewalMode::OnDemand),
              "[VO] Renewing Minecraft token failed, pausing 300s: XSTS is not available in your region.\n");
    EXPECT_EQ(stored().msa_refresh_token, "msa-old");
    EXPECT_EQ(stored().mc_access_token, "mc-access-old");
}

// A renewal in the background logs in without an observer, so a 429 ends it after one request,
// with no retry line on standard output and no event for the window.
TEST_F(SessionRenewalOnFake, ARateLimitedLoginIsOneRequestWithoutAnEvent) {
    store_account(0);
    services.push(minecraft_refresh_route, {.status = 401});
    services.push(routes::minecraft_login, {.status = 429, .body = "slow down"});
    // Standard output and standard error are captured separately, so this can enclose the capture
    // inside renew.
    testing::internal::CaptureStdout();
    const auto logged = renew(RenewalMode::OnDemand);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(logged,
              "[VO] Renewing Minecraft token failed, pausing 300s: Minecraft login failed (429 Too Many Requests): "
              "slow down\n");
    EXPECT_EQ(services.journal(routes::minecraft_login).size(), 1u);
    EXPECT_TRUE(app->events().empty());
    EXPECT_TRUE(waits.seconds().empty());
}

// The account has an access token but no refresh token, so there is nothing to send. The renewal
// fails before any request, names the user in its message and sets the pause even in launch mode.
TEST_F(SessionRenewalOnFake, UnopenedTokensFailWithoutARequest) {
    store_account(0, {.id = "acc", .username = "Alex", .mc_access_token = "only-access"});
    // store_account wrote the current test time, yet this account reads back with an expiry of 0,
    // which puts it within every margin.
    EXPECT_EQ(stored().expires_at, 0);
    EXPECT_EQ(renew(RenewalMode::Launch),
              "[VO] Renewing Minecraft token failed, pausing 300s: The saved sign-in for Alex can only be used on the "
              "PC and Windows account where it was created. Please sign in again.\n");
    EXPECT_TRUE(services.journal().empty());
    EXPECT_TRUE(is_renewal_paused("acc", now));
}

// Three cases end quietly: a store that never held an account, one whose account was removed, and
// an id that is not stored. None of them logs, sends a request or counts as a failure.
TEST_F(SessionRenewalOnFake, NothingHappensWithoutAnActiveOrAStoredAccount) {
    testing::internal::CaptureStderr();
    test::run_sign_in_task(refresh_account_session(app, RenewalMode::OnDemand, clock()));
    store_account(0);
    ASSERT_TRUE(remove_account_from_store(app.get(), "acc"));
    test::run_sign_in_task(refresh_account_session(app, RenewalMode::Launch, clock()));
    test::run_sign_in_task(renew_minecraft_token(app, "someone-else", RenewalMode::Launch, clock()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(services.journal().empty());
}

// No id is passed: the account to renew is taken from the store's active one, which store_account
// has set.
TEST_F(SessionRenewalOnFake, TheActiveAccountIsRenewedOnDemand) {
    store_account(5);
    testing::internal::CaptureStderr();
    test::run_sign_in_task(refresh_account_session(app, RenewalMode::OnDemand, clock()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(stored().mc_access_token, "mc-access-renewed");
}

// The second renewal has to wait for the lock and look at the account again afterwards. By then
// the token has 86400 seconds left, far above the margin of 300, so it sends nothing and the
// journal holds one request.
TEST_F(SessionRenewalOnFake, TwoRenewalsAtOnceMakeOneSetOfRequests) {
    store_account(0);
    services.hold(minecraft_refresh_route);
    auto first = boost::asio::co_spawn(core::runtime_executor(),
                                       renew_minecraft_token(app, "acc", RenewalMode::OnDemand, clock()),
                                       boost::asio::use_future);
    // The first renewal is now inside the lock, waiting for its answer, before the second one
    // starts.
    ASSERT_TRUE(services.wait_until_held(minecraft_refresh_route));
    auto second = boost::asio::co_spawn(core::runtime_executor(),
                                        renew_minecraft_token(app, "acc", RenewalMode::Launch, clock()),
                                        boost::asio::use_future);
    // Waits up to about 30 seconds (3000 times 10 ms) until the second renewal queues for the
    // lock. Releasing the answer sooner could let the first one finish before the two ever met.
    for (int i = 0; i < 3000 && renewal_lock().waiting() == 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(renewal_lock().waiting(), 1u);
    services.release(minecraft_refresh_route);
    // get() also rethrows an exception from the coroutine, so a renewal that throws fails the
    // test.
    first.get();
    second.get();
    EXPECT_EQ(services.journal().size(), 1u);
    EXPECT_EQ(stored().mc_access_token, "mc-access-renewed");
}

// A change made while the renewal waits for its answer wins over the renewal's result.
TEST_F(SessionRenewalOnFake, ChangesDuringTheNetworkWaitAreNeverUndone) {
    struct Row {
        const char* name;
        // Runs on the test thread while the refresh request is held, after the renewal has read
        // the account and before it writes.
        std::function<void(SessionRenewalOnFake&)> meanwhile;
        std::function<void(SessionRenewalOnFake&)> check;
    };
    const Row rows[] = {
        {"removed",
         [](SessionRenewalOnFake& t) { ASSERT_TRUE(remove_account_from_store(t.app.get(), "acc")); },
         [](SessionRenewalOnFake& t) {
             const auto store = load_account_store(t.app.get());
             ASSERT_TRUE(store);
             EXPECT_EQ(store->accounts.size(), 1u);
             EXPECT_EQ(store->accounts[0].id, "other");
             EXPECT_EQ(store->active_account_id, "other");
         }},
        {"signed in again",
         [](SessionRenewalOnFake& t) {
             // The new sign-in replaced all tokens, so the answer to the old refresh token has to
             // be dropped.
             ASSERT_TRUE(store_signed_in_account(
                 t.app.get(), {.id = "acc", .username = "Steve", .msa_refresh_token = "msa-fresh",
                               .mc_access_token = "mc-fresh", .mc_refresh_token = "mc-refresh-fresh",
                               .expires_at = renewal_test_now + 86400}));
         },
         [](SessionRenewalOnFake& t) {
             const auto account = t.stored();
             EXPECT_EQ(account.mc_access_token, "mc-fresh");
             EXPECT_EQ(account.msa_refresh_token, "msa-fresh");
         }},
        {"switched",
         [](SessionRenewalOnFake& t) { ASSERT_TRUE(select_active_account(t.app.get(), "other")); },
         [](SessionRenewalOnFake& t) {
             const auto store = load_account_store(t.app.get());
             ASSERT_TRUE(store);
             EXPECT_EQ(store->active_account_id, "other");
             // The renewed account's own fields were still written.
             EXPECT_EQ(t.stored().mc_access_token, "mc-access-renewed");
         }},
    };
    for (const auto& row : rows) {
        // Every row starts from an empty store. "other" goes in first and "acc" second, so "acc"
        // is the active account when the renewal begins.
        ASSERT_TRUE(save_account_store(app.get(), {}));
        ASSERT_TRUE(store_signed_in_account(app.get(), {.id = "other", .username = "Other",
                                                        .mc_refresh_token = "other-refresh",
                                                        .expires_at = now + 86400}));
        store_account(0);
        services.hold(minecraft_refresh_route);
        auto renewal = boost::asio::co_spawn(core::runtime_executor(),
                                             renew_minecraft_token(app, "acc", RenewalMode::OnDemand, clock()),
                                             boost::asio::use_future);
        // Once the request is held, the renewal has already taken its copy of the old tokens, and
        // the change below falls between reading and writing.
        ASSERT_TRUE(services.wait_until_held(minecraft_refresh_route)) << row.name;
        row.meanwhile(*this);
        services.release(minecraft_refresh_route);
        renewal.get();
        // Adds the row's name to failures inside the check functions, which do not know it
        // themselves.
        SCOPED_TRACE(row.name);
        row.check(*this);
        const auto other = stored("other");
        // Whatever happened to "acc", the write at the end must leave the other account's fields
        // alone.
        EXPECT_EQ(other.mc_refresh_token, "other-refresh");
    }
}

// The first argument is the expiry, the second the current time: 1000 - 400 = 600. Where the
// difference would leave the signed 64-bit range, it stops at the nearer end, so a far expiry
// cannot wrap round and look expired.
TEST(SessionRenewalArithmetic, SecondsLeftNeverWraps) {
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(seconds_left(1000, 400), 600);
    EXPECT_EQ(seconds_left(0, renewal_test_now), -renewal_test_now);
    EXPECT_EQ(seconds_left(max, -10), max);
    EXPECT_EQ(seconds_left(min, 10), min);
    EXPECT_EQ(renewal_margin(RenewalMode::OnDemand), 300);
    EXPECT_EQ(renewal_margin(RenewalMode::Launch), 300);
    EXPECT_EQ(renewal_margin(RenewalMode::Periodic), 3600);
}

// The background task: waits that are recorded, then parked for good after `passes` of them.
struct RecordedLoopWaits {
    // Guards waits alone; the two counters are atomic because the test thread polls them without
    // the lock.
    std::mutex mutex;
    std::vector<long> waits;
    std::atomic<int> passes{0};
    // A test that wants more than one pass sets this before it starts the loop.
    std::atomic<int> passes_wanted{1};
};

// Builds a sleep that notes the requested seconds and returns at once while passes are still
// wanted, so the loop runs without real delays. After that it parks on a 24-hour timer, since
// returning at once forever would keep the loop spinning. The coroutine reads log from the
// closure, so the returned RetrySleep has to outlive each wait it starts.
RetrySleep loop_sleep(std::shared_ptr<RecordedLoopWaits> log) {
    return [log](std::chrono::seconds wait) -> boost::asio::awaitable<void> {
        {
            // The inner block gives the mutex back before any co_await; a coroutine may resume on
            // another thread, and a std::mutex must be unlocked by the thread that locked it.
            std::lock_guard lock(log->mutex);
            log->waits.push_back(wait.count());
        }
        if (log->passes.load() >= log->passes_wanted.load()) {
            boost::asio::steady_timer parked(co_await boost::asio::this_coro::executor);
            parked.expires_after(24h);
            co_await parked.async_wait(boost::asio::use_awaitable);
        }
    };
}

// Polls for at most about 30 seconds and reads the counter once more at the end, so a pass that
// lands during the last sleep still counts.
bool wait_for_passes(const RecordedLoopWaits& log, int passes) {
    for (int i = 0; i < 3000 && log.passes.load() < passes; ++i) std::this_thread::sleep_for(10ms);
    return log.passes.load() >= passes;
}

// No interval is given, so this shows the default one. The loop sleeps before its first pass,
// which is why a wait of 600 is already noted when that pass runs.
TEST(SessionRenewalLoop, TheFirstPassComesAfterSixHundredSeconds) {
    auto log = std::make_shared<RecordedLoopWaits>();
    auto app = std::make_shared<test::RecordingAppHandle>();
    spawn_session_refresh(app, {.sleep = loop_sleep(log), .pass = [log](std::shared_ptr<core::AppHandle>) -> boost::asio::awaitable<void> {
                                    ++log->passes;
                                    co_return;
                                }});
    ASSERT_TRUE(wait_for_passes(*log, 1));
    // The loop may still be adding its next wait, so the list is read under the lock and just its
    // front is compared.
    std::lock_guard lock(log->mutex);
    ASSERT_FALSE(log->waits.empty());
    EXPECT_EQ(log->waits.front(), 600);
}

TEST(SessionRenewalLoop, APassThatThrowsDoesNotEndTheLoop) {
    auto log = std::make_shared<RecordedLoopWaits>();
    // With 2 wanted, the sleep after the throwing pass returns as well and the second pass can
    // follow.
    log->passes_wanted = 2;
    auto app = std::make_shared<test::RecordingAppHandle>();
    testing::internal::CaptureStderr();
    spawn_session_refresh(app, {.interval = 5s, .sleep = loop_sleep(log),
                                .pass = [log](std::shared_ptr<core::AppHandle>) -> boost::asio::awaitable<void> {
                                    // The counter goes up before the throw, so the failed pass is
                                    // counted and the next one does not throw again.
                                    if (++log->passes == 1) throw std::runtime_error("store unreadable");
                                    co_return;
                                }});
    // Kept in a variable so that the capture is closed before an ASSERT can leave the test.
    const bool second = wait_for_passes(*log, 2);
    const auto logged = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(second);
    EXPECT_EQ(logged, "[RUVO] Token renewal failed: store unreadable\n");
    std::lock_guard lock(log->mutex);
    // At least two, since the parked third wait may or may not be noted by now. Both intervals are
    // 5: a failed pass does not change the rhythm.
    ASSERT_GE(log->waits.size(), 2u);
    EXPECT_EQ(log->waits[0], 5);
    EXPECT_EQ(log->waits[1], 5);
}

// The loop's own pass, with a token far from expiry, asks nothing of the services.
TEST_F(SessionRenewalOnFake, ThePeriodicPassLeavesAFreshTokenAlone) {
    // The pass below runs without the test clock, so the expiry has to be counted from the real
    // time. 4000 seconds lie 400 above the periodic margin of 3600, enough room for a slow test
    // run.
    now = unix_now({});
    store_account(4000);
    auto log = std::make_shared<RecordedLoopWaits>();
    log->passes_wanted = 1;
    spawn_session_refresh(app, {.sleep = loop_sleep(log), .pass = [log](std::shared_ptr<core::AppHandle> a) -> boost::asio::awaitable<void> {
                                    co_await refresh_account_session(std::move(a), RenewalMode::Periodic);
                                    // Counted after the renewal has finished, so the journal is
                                    // not checked too early.
                                    ++log->passes;
                                }});
    ASSERT_TRUE(wait_for_passes(*log, 1));
    EXPECT_TRUE(services.journal().empty());
}

}  // namespace
}  // namespace ruvo::accounts
