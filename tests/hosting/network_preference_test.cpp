/*
 * Covers the saved connection preference and the shared network state built around it. The first
 * tests read preference files from a temporary directory, then check validation and the list of
 * methods a mode leads to. The later ones apply capability replies to a `NetworkState` and start
 * two selection runs on one state, to see that a newer run or going offline stops the run before
 * it. The state is shared with work on the runtime, so the run test takes its mutex around its own
 * reads and writes.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "hosting/network/network_preference.hpp"
#include "hosting/network/network_selection.hpp"
#include "hosting/network_state.hpp"
#include "server/files/bounded_read.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::hosting::network {
namespace {

class NetworkPreferenceFile : public test::TempDirTest {
protected:
    // The file reader is passed in as a callback, and the byte limit comes from the code under
    // test, so the real limit applies here.
    Result<Preference> read(const std::filesystem::path& file) const {
        return read_network_preference_file(file, [](const std::filesystem::path& path, std::uint64_t limit) {
            return server::read_server_file_bounded(path, limit);
        });
    }
};

TEST_F(NetworkPreferenceFile, ReadsStrictlyAndFallsBackOnlyWhenTheFileIsMissing) {
    // Has to come before the first write, while the directory holds no such file: a missing file
    // gives the defaults, not an error.
    EXPECT_EQ(read(temp / "ruvo-network.json").value(), Preference{});
    struct Case {
        const char* name;
        std::string text;
        std::string expected;  // "mode port", or the start of the error
    };
    // A missing key is filled in, but an unknown key, a repeated key or a value of the wrong type
    // refuses the whole file. 70000 is a valid JSON number that doesn't fit a 16-bit port, so it
    // must be refused rather than wrapped to 4464.
    const std::vector<Case> cases = {
        {"both keys", R"({"mode":"existing","port":30000})", "existing 30000"},
        {"a missing key takes its default", R"({"mode":"tunnel"})", "tunnel 25567"},
        {"empty object", "{}", "auto 25567"},
        {"an extra key", R"({"mode":"auto","port":25567,"upnp":true})", "Could not read server data: "},
        {"a repeated key", R"({"mode":"auto","mode":"upnp"})", "Could not read server data: "},
        {"a port as text", R"({"port":"30000"})", "Could not read server data: "},
        {"a port past 16 bits", R"({"port":70000})", "Could not read server data: "},
        {"the array form", R"(["auto",25567])", "Could not read server data: "},
        {"not JSON", "{", "Could not read server data: "},
    };
    // Every case writes to the same file name, so each one replaces the text of the case before.
    for (const auto& c : cases) {
        const auto file = temp.write("ruvo-network.json", c.text);
        const auto read_back = read(file);
        // Folds success and failure into one string, so that a single prefix check serves both;
        // only the start of an error is compared because the rest can hold parser detail.
        const auto got = read_back ? read_back->mode + " " + std::to_string(read_back->port) : read_back.error();
        EXPECT_TRUE(got.starts_with(c.expected)) << c.name << ": " << got;
    }
    // One byte over the limit. Spaces alone would fail as JSON too, so the different error shows
    // that the size stopped the read before any parsing.
    const auto large = temp.write("ruvo-network.json", std::string(max_network_preference_bytes + 1, ' '));
    const auto too_large = read(large);
    ASSERT_FALSE(too_large);
    EXPECT_FALSE(too_large.error().starts_with("Could not read server data")) << too_large.error();
}

TEST(NetworkPreference, ValidatesModeAndPortWhateverTheMode) {
    EXPECT_TRUE(validate_network_preference({"auto", 25567}));
    EXPECT_TRUE(validate_network_preference({"existing", 1024}));
    // Port 80 is refused even for a tunnel, and 1023 is one below the lowest port accepted above.
    // "direct" describes a kind of connection but isn't a mode.
    for (const Preference& bad : {Preference{"tunnel", 80}, Preference{"existing", 1023}, Preference{"direct", 25567}, Preference{"", 25567}}) {
        EXPECT_EQ(validate_network_preference(bad).error(), "Invalid connection preference.") << bad.mode << " " << bad.port;
    }
    // The order is the order of the attempts: automatic mode asks the router in two ways before it
    // relies on a port that is already open. A named method is tried alone, and a tunnel needs
    // none.
    EXPECT_EQ(methods_to_try({"auto", 25567}), (std::vector<std::string>{"upnp", "natpmp", "existing"}));
    EXPECT_EQ(methods_to_try({"natpmp", 25567}), (std::vector<std::string>{"natpmp"}));
    EXPECT_TRUE(methods_to_try({"tunnel", 25567}).empty());
}

TEST(NetworkStateOperations, CapabilitiesSetReadinessAndTheMessage) {
    struct Case {
        const char* name;
        nlohmann::json data;
        // A reset clears the methods and writes the message anew. Without one, a state that was
        // ready and still is keeps its message.
        bool reset;
        bool was_ready;
        std::string mode;
        bool ready;
        std::string message;
    };
    const std::string available = "Direct connections are available to test. Select Automatic and share your server to check your router and firewall.";
    const std::string verified = "Direct connection verified. Your address stays the same.";
    const std::string no_ipv4 = "No public IPv4 was detected. Tunnel sharing is available.";
    const std::string no_dns = "Direct connections need the one-time RUVO DNS setup. Tunnel sharing remains available.";
    // An absent IPv4 flag counts as false. When `direct_ready` is missing, false or not a real
    // boolean, the DNS message is used; the IPv4 message appears when readiness is reported but
    // the address is not. Ready state shows "verified" on the direct path and "available" in the
    // tunnel and offline rows.
    const std::vector<Case> cases = {
        {"ready while tunnelled", {{"direct_ready", true}, {"observed_public_ipv4", true}}, true, false, "tunnel", true, available},
        {"ready while offline", {{"direct_ready", true}, {"observed_public_ipv4", true}}, false, false, "offline", true, available},
        {"ready on a direct path", {{"direct_ready", true}, {"observed_public_ipv4", true}}, true, true, "upnp", true, verified},
        {"still ready, no reset: message kept", {{"direct_ready", true}, {"observed_public_ipv4", true}}, false, true, "tunnel", true, "old"},
        {"no public IPv4", {{"direct_ready", true}, {"observed_public_ipv4", false}}, true, true, "tunnel", false, no_ipv4},
        {"IPv4 not reported", {{"direct_ready", true}}, true, true, "tunnel", false, no_ipv4},
        {"DNS not set up", {{"direct_ready", false}, {"observed_public_ipv4", true}}, true, true, "tunnel", false, no_dns},
        {"readiness as text", {{"direct_ready", "true"}, {"observed_public_ipv4", true}}, true, false, "tunnel", false, no_dns},
        {"not an object", nlohmann::json::array(), true, true, "tunnel", false, no_dns},
    };
    for (const auto& c : cases) {
        NetworkState state;
        state.mode = c.mode;
        state.message = "old";
        state.direct_ready = c.was_ready;
        // One old entry is enough to tell the two outcomes apart: the size goes to 0 after a reset
        // and stays 1 without it.
        state.methods = {{"upnp", false, "Router discovery timed out. Using the next option."}};
        apply_capabilities(state, c.data, c.reset);
        EXPECT_EQ(state.direct_ready, c.ready) << c.name;
        EXPECT_EQ(state.message, c.message) << c.name;
        EXPECT_EQ(state.methods.size(), c.reset ? 0u : 1u) << c.name;
    }
}

// A run that waits at its first question for as long as nobody stops it.
NetworkCheckServices waiting_services() {
    NetworkCheckServices services;
    services.load_preference = []() -> Result<Preference> { return Preference{}; };
    // The timer holds the run at this question for an hour, far longer than the test, so a run
    // can't finish by itself and change the state between the checks.
    services.address_service = [](std::string, std::string) -> boost::asio::awaitable<Result<nlohmann::json>> {
        boost::asio::steady_timer never(co_await boost::asio::this_coro::executor, std::chrono::hours(1));
        co_await never.async_wait(boost::asio::use_awaitable);
        co_return fail("late");
    };
    return services;
}

TEST(NetworkStateOperations, GoingOfflineStopsTheRunAndKeepsWhatItFound) {
    const auto shared = std::make_shared<NetworkState>();
    auto& state = *shared;
    start_network_selection(shared, "friends.play.ruvohost.example", 25565, waiting_services());
    // The run may touch the state from the runtime, so the test locks it for its own access. It
    // unlocks before each call into the code under test, which would hang if that call took the
    // same lock.
    std::unique_lock held(state.mutex);
    ASSERT_TRUE(state.stop_signal);
    // Subscribe before the second start, because that start puts a new signal in the state and the
    // first could no longer be reached from it.
    const auto first_run = state.stop_signal->subscribe();
    held.unlock();
    // A new start raises the old run's signal.
    start_network_selection(shared, "friends.play.ruvohost.example", 25565, waiting_services());
    held.lock();
    EXPECT_TRUE(first_run.stop_requested());
    const auto second_run = state.stop_signal->subscribe();
    EXPECT_FALSE(second_run.stop_requested());
    // Filled in by hand as the findings of a finished run, because the waiting run never produces
    // any.
    state.message = "Direct connection verified. Your address stays the same.";
    state.methods = {{"upnp", true, "Verified from outside your network and from this PC."}};
    state.direct_ready = true;
    held.unlock();
    mark_network_offline(state);
    // The subscription outlives the sender: its value can still be read after going offline has
    // cleared `stop_signal`.
    EXPECT_TRUE(second_run.value());
    EXPECT_FALSE(state.stop_signal);

    const auto status = network_status_json(Preference{}, state);
    // Only the active mode changes to offline; readiness, message and methods are kept for
    // display. The text compare also fixes the key order, which isn't alphabetical, so a plain
    // `nlohmann::json` object with its sorted keys would not match.
    EXPECT_EQ(status.dump(), R"({"preference":{"mode":"auto","port":25567},"active":"offline","direct_ready":true,)"
                             R"("message":"Direct connection verified. Your address stays the same.",)"
                             R"("methods":[{"id":"upnp","available":true,"reason":"Verified from outside your network and from this PC."}]})");
}

}  // namespace
}  // namespace ruvo::hosting::network
