/*
 * Gives launch tests a fixture that owns the temporary folder, the fake hosts, the redirected
 * endpoints and the recording app handle. Its launch method builds a Launch, which holds the log
 * and context of one run; start puts the stages on the runtime, and run also waits for the result.
 * Afterwards a test can read the progress events from the app handle and the request counts from
 * the fake. Launches of the same fixture share its folder and counters, so a later one sees the
 * files of an earlier one.
 */
#pragma once
// The game file stages [1/7] to [6/7] run on one launch context in a temporary app data folder,
// against the loopback fake of the game's file hosts.

#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/http/clients.hpp"
#include "launch/basics/preparation_scope.hpp"
#include "launch/game_file_stages.hpp"
#include "launch_test_support.hpp"
#include "support/fake_mojang_services.hpp"
#include "support/recording_app_handle.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::launch::testing {

inline boost::asio::awaitable<Result<void>> run_file_stages(LaunchContext& launch) {
    using Stage = boost::asio::awaitable<Result<void>> (*)(LaunchContext&);
    // The order matters, as the stages pass their results on through the same context. The first
    // error ends the run and is returned as it is.
    for (Stage stage : {&run_manifest_stage, &run_version_json_stage, &run_client_jar_stage, &run_libraries_stage,
                        &run_asset_index_stage, &run_assets_stage}) {
        auto done = co_await stage(launch);
        if (!done) co_return done;
    }
    co_return Result<void>{};
}

// One launch's context in the fixture's folders; the stages run in a preparation scope.
struct Launch {
    Launch(core::AppHandle& app, const std::filesystem::path& app_data, std::string version_id)
        : context{.app = app, .log = log, .client = core::http::shared_http_client(), .version_id = version_id} {
        const auto game_dir = app_data / "game";
        context.folders = launch_folders(app_data, game_dir, game_dir / "ruvo", version_id);
        context.game_folder = game_dir;
        // EXPECT is used because ASSERT contains a return statement, which a constructor does not
        // allow.
        EXPECT_TRUE(create_launch_folders(context.folders).has_value());
    }

    std::future<Result<void>> start() {
        // The lambda captures this, so the Launch has to outlive the returned future.
        return start_on_runtime(run_in_launch_preparation(std::nullopt, [this](LaunchStop stop) {
            context.stop = std::move(stop);
            return run_file_stages(context);
        }));
    }
    Result<void> run() { return start().get(); }

    // Declared before context, whose initialiser uses it.
    std::vector<std::string> log;
    LaunchContext context;
};

class GameFileStagesTest : public ::testing::Test {
protected:
    explicit GameFileStagesTest(test::FakeMojangOptions options = {}) : mojang(std::move(options)) {}

    // The object is built directly in the caller's variable, so its log and context are not moved
    // after construction.
    Launch launch(std::string version_id = "1.20.1") { return Launch(app, app_data(), std::move(version_id)); }
    std::filesystem::path app_data() const { return temp / "appdata"; }

    // Progress events as (message, fraction text).
    std::vector<std::pair<std::string, std::string>> progress() const {
        std::vector<std::pair<std::string, std::string>> found;
        for (const auto& event : app.events()) {
            if (event.name != "launch:progress") continue;
            const auto payload = nlohmann::json::parse(event.payload_json);
            // The fraction is kept as its JSON text, so tests compare what was written and not
            // floating point values.
            found.emplace_back(payload["message"].get<std::string>(), payload["progress"].dump());
        }
        return found;
    }

    // Requests for the objects of the 1.20.1 index, each hash counted once however many names it has.
    std::size_t asset_requests() const {
        const nlohmann::ordered_json index = mojang.asset_index("1.20.1");
        // The set drops repeated hashes; without it, the requests for an object with two names
        // would be added twice.
        std::set<std::string> hashes;
        for (const auto& object : index["objects"]) hashes.insert(object["hash"].get<std::string>());
        std::size_t count = 0;
        for (const auto& hash : hashes) count += mojang.count(test::FakeMojangServices::asset_object_path(hash));
        return count;
    }

    // The order of these members matters: the endpoints use the fake, so they come after it and
    // are destroyed before it.
    test::TempDir temp;
    test::FakeMojangServices mojang;
    test::ScopedEndpoints endpoints{[this](core::http::Endpoints& e) {
        // Closing comes first, so that only the addresses set by the fake are open afterwards. The
        // other way round, it would undo them.
        test::close_every_endpoint(e);
        mojang.apply_to(e);
    }};
    test::RecordingAppHandle app{temp / "appdata"};
};

}  // namespace ruvo::launch::testing
