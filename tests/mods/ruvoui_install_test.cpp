// The installer in this process: calls for one folder take turns, and a preparation cancelled
// mid-transfer ends the call with nothing left behind and the locks free.

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "ruvoui_error_text.hpp"

#include "launch/basics/preparation.hpp"
#include "launch/basics/preparation_scope.hpp"
#include "mods/ruvoui_install.hpp"
#include "mods/ruvoui_locks.hpp"
#include "ruvoui_call_fixture.hpp"
#include "support/recording_app_handle.hpp"
#include "support/runtime_task.hpp"
#include "support/scoped_endpoints.hpp"

namespace ruvo::mods::ruvoui_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// These cases start installer calls on the runtime against a fake site and watch them from the
// test thread. The fixture points the app's data, the endpoints and the mods folder at places the
// test owns, and start() hands back a future, so calls can overlap. Timing is steered by what can
// be observed, such as a part file, a recorded request or a queued waiter, before a cancel is
// sent. The outcome is then read from the futures, the folder and the site's request list.
class RuvoUiInstallInProcess : public RuvoUiCallTest {
protected:
    test::ScopedEnv appdata{"APPDATA", temp.path().c_str()};
    // The maker's site must be the fake as well, since the requests carry addresses on it.
    test::ScopedEndpoints endpoints{[this](core::http::Endpoints& e) {
        site.apply_to(e);
        e.maker_site = site.origin();
    }};
    std::shared_ptr<test::RecordingAppHandle> app = std::make_shared<test::RecordingAppHandle>(temp / "RUVO");

    // Size and digest are taken from the jar that the route will serve, so a complete transfer
    // passes the check.
    RuvoUiExternalSpec request_for(const std::string& jar, std::string minecraft, std::string path) const {
        return RuvoUiExternalSpec{.version = "2.0",
                                  .filename = "ruvoui-2.0.jar",
                                  .url = url(path),
                                  .minecraft = std::move(minecraft),
                                  .size = jar.size(),
                                  .sha256 = sha256_hex(jar)};
    }
    // No generation is passed, unlike in the stale case below. The call is running when this
    // returns, and the caller collects its result later.
    std::future<Result<RuvoUiEnsureResult>> start(RuvoUiExternalSpec request) {
        return test::start_on_runtime(
            ensure_ruvoui_external(app, mods_folder().string(), std::move(request), std::nullopt));
    }
};

// The folder may not exist yet while the call starts.
bool part_file_in(const fs::path& folder) {
    // The error code keeps a missing folder from throwing: the iterator then equals the end and
    // the answer is false. A failed step ends the loop in the same way.
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (it->path().filename().string().find(".part-") != std::string::npos) return true;
    }
    return false;
}

TEST_F(RuvoUiInstallInProcess, TwoCallsForOneFolderReachTheSiteInTurn) {
    // Each handler counts itself in, waits 300 ms and counts itself out. The pause gives a second
    // request time to overlap, so a peak of 1 means that the calls took turns.
    std::atomic<int> in_flight{0};
    std::atomic<int> most{0};
    const std::string jar_a = jar_bytes(500, 'a');
    const std::string jar_b = jar_bytes(600, 'b');
    const auto slow = [&](std::string body) {
        return [&, body](const test::RecordedRequest&) {
            most = std::max(most.load(), ++in_flight);
            std::this_thread::sleep_for(300ms);
            --in_flight;
            return test::FakeResponse{.body = body};
        };
    };
    site.route("GET", "/ruvoui/a.jar", slow(jar_a));
    site.route("GET", "/ruvoui/b.jar", slow(jar_b));
    // Two game versions, so neither call finds the other's jar current.
    auto first = start(request_for(jar_a, "1.21.1", "/ruvoui/a.jar"));
    // This starts before the first result is collected, so both calls compete for the folder.
    auto second = start(request_for(jar_b, "1.21.2", "/ruvoui/b.jar"));
    auto one = first.get();
    auto two = second.get();
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->status, RuvoUiStatus::installed) << one->error.value_or("");
    EXPECT_EQ(two->status, RuvoUiStatus::installed) << two->error.value_or("");
    // One request per jar: neither call downloaded twice, and neither skipped its download.
    EXPECT_EQ(site.requests().size(), 2U);
    EXPECT_EQ(most.load(), 1);
}

TEST_F(RuvoUiInstallInProcess, ACancelledPreparationEndsTheTransferAndTheNextCallProceeds) {
    const std::string jar = jar_bytes(400, 'c');
    // The slow body keeps the transfer open long enough to be cancelled in the middle.
    site.route("GET", "/ruvoui/slow.jar", test::FakeResponse{.body = jar, .trickle = test::Trickle{4, 100ms}});
    auto call = start(request_for(jar, "1.21.1", "/ruvoui/slow.jar"));
    // The poll waits up to 3000 times 10 ms, about 30 s. A cancel sent before the part file exists
    // would test a call that had not begun its transfer.
    for (int i = 0; i < 3000 && !part_file_in(mods_folder()); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(part_file_in(mods_folder())) << "the transfer began";
    test::run_on_runtime(launch::cancel_launch_preparation());
    // The bounded wait turns a call that ignores the cancel into a failure instead of blocking in
    // get().
    ASSERT_EQ(call.wait_for(60s), std::future_status::ready);
    auto outcome = call.get();
    EXPECT_EQ(ruvoui_test::error_text(outcome), "LAUNCH_CANCELLED");
    EXPECT_FALSE(part_file_in(mods_folder()));

    // The same address now answers at full speed. The second call can finish only if the cancelled
    // one gave its locks back.
    site.route("GET", "/ruvoui/slow.jar", test::FakeResponse{.body = jar});
    auto next = start(request_for(jar, "1.21.1", "/ruvoui/slow.jar"));
    ASSERT_EQ(next.wait_for(60s), std::future_status::ready) << "the locks were released";
    auto done = next.get();
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(done->status, RuvoUiStatus::installed) << done->error.value_or("");
}

TEST_F(RuvoUiInstallInProcess, ACallWaitingForTheLocksEndsAtOnceWhenItsPreparationIsCancelled) {
    const std::string jar = jar_bytes(300, 'w');
    // Sent at the latest when the test body ends, so the fake's handler never stays blocked.
    struct Release {
        std::promise<void> promise;
        bool sent = false;
        void send() {
            // Setting a promise twice throws, and both the test body and the destructor call
            // send(), so the flag lets just the first one through.
            if (!std::exchange(sent, true)) promise.set_value();
        }
        ~Release() { send(); }
    } release;
    // The handler is copied into the route, and a shared future can be copied and waited on more
    // than once.
    std::shared_future<void> released = release.promise.get_future().share();
    site.route("GET", "/ruvoui/held.jar", [released, jar](const test::RecordedRequest&) {
        released.wait();
        return test::FakeResponse{.body = jar};
    });
    // The holder runs outside every preparation, so the cancel does not end it.
    auto holder = test::start_on_runtime(install_ruvoui_external(app, mods_folder().string(),
                                                                 request_for(jar, "1.21.1", "/ruvoui/held.jar"), {}));
    // Once the site has seen the request, the holder is in its transfer and keeps the locks until
    // the release.
    for (int i = 0; i < 3000 && site.requests().empty(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(site.requests().size(), 1U);
    auto waiter = start(request_for(jar, "1.21.1", "/ruvoui/held.jar"));
    // Same game version, same lock. Its waiting count shows that the second call is queued, so the
    // cancel meets it there and not on its way.
    const auto key_lock = ruvoui_key_lock("1.21.1");
    for (int i = 0; i < 3000 && key_lock->waiting() == 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(key_lock->waiting(), 1U);

    // The cancel is started without waiting for it, so the test thread stays free to observe both
    // calls.
    auto cancel = test::start_on_runtime(launch::cancel_launch_preparation());
    const auto waiter_ended = waiter.wait_for(60s);
    // The holder's state has to be read before the release. Afterwards it could finish, and a
    // timeout would no longer show that the waiter left on its own.
    const auto holder_state = holder.wait_for(0s);
    release.send();
    ASSERT_EQ(waiter_ended, std::future_status::ready) << "the waiter left the queue";
    EXPECT_EQ(ruvoui_test::error_text(waiter.get()), "LAUNCH_CANCELLED");
    EXPECT_EQ(holder_state, std::future_status::timeout) << "the holder was still in its transfer";
    EXPECT_EQ(cancel.wait_for(60s), std::future_status::ready);
    auto held = holder.get();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->status, RuvoUiStatus::installed) << held->error.value_or("");
    // The one request is the holder's, so the waiter never reached the site.
    EXPECT_EQ(site.requests().size(), 1U);
}

TEST_F(RuvoUiInstallInProcess, AStaleGenerationTouchesNothing) {
    // The number is read before the cancel, so it is out of date by the time the installer gets
    // it.
    const auto stale = launch::current_preparation_generation();
    test::run_on_runtime(launch::cancel_launch_preparation());
    const std::string jar = jar_bytes(100, 's');
    auto outcome = test::run_on_runtime(
        ensure_ruvoui_external(app, mods_folder().string(), request_for(jar, "1.21.1", "/ruvoui/x.jar"), stale));
    EXPECT_EQ(ruvoui_test::error_text(outcome), "LAUNCH_CANCELLED");
    // The refusal has to come before any side effect: no folder is made and no request is sent.
    EXPECT_FALSE(fs::exists(mods_folder()));
    EXPECT_TRUE(site.requests().empty());
}

}  // namespace
}  // namespace ruvo::mods::ruvoui_test
