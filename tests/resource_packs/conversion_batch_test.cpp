// Conversion runs in this process, where a cancel or a second request can meet a running
// batch: the real command bodies on a game directory of the test's own, the fake converter run
// by the real Java.

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include "core/http/endpoints.hpp"
#include "resource_packs/conversion_batch.hpp"
#include "resource_packs/conversion_commands.hpp"
#include "resource_packs/conversion_generation.hpp"
#include "resource_packs/pack_fingerprints.hpp"
#include "support/process_watch.hpp"
#include "support/recording_app_handle.hpp"
#include "support/resource_pack_converter/fake_converter.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::resource_packs::conversion_batch_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using test::TempDir;
using test::names_in;

// Each test gets its own game directory, but the endpoints, the generation counter and JAVA_HOME
// belong to the whole process. The fixture therefore puts the endpoints back after each test, and
// tests compare generations with one another instead of expecting fixed values.
class ConversionBatch : public test::TempDirTest {
protected:
    void SetUp() override {
        if (!test::have_fake_converter_jdk()) GTEST_SKIP() << "no JDK 17";
        // Makes the temporary game folder the active instance, which is how the commands, given
        // only the app handle and a version, find the packs.
        const json instances = {{"active_id", "main"},
                                {"instances", {{{"id", "main"}, {"name", "Main"}, {"path", game().string()}}}}};
        temp.write("RUVO/instances.json", instances.dump());
        fs::create_directories(game() / "resourcepacks");
        const auto& fake = test::fake_converter_jar();
        fs::create_directories(temp / "RUVO" / "tools");
        fs::copy_file(fake.jar, temp / "RUVO" / "tools" / "ResourcePackConverter-2.2.6.jar");
        // Starts from a copy of the saved endpoints and changes only the digest, so that the fake
        // jar is the one expected.
        auto endpoints = saved_endpoints;
        endpoints.resource_pack_converter_sha256 = fake.sha256;
        core::http::set_endpoints(endpoints);
    }
    // GoogleTest calls this after a skipped SetUp too; the saved value is then simply set again.
    void TearDown() override { core::http::set_endpoints(saved_endpoints); }

    fs::path game() const { return temp / "game"; }
    fs::path release() const { return temp / "release"; }

    // The mode file is part of the pack, so it counts among the contents that the converter is
    // given. Without a mode no such file is written.
    void folder_pack(const std::string& name, int format, const std::string& mode = {}) const {
        temp.write("game/resourcepacks/" + name + "/pack.mcmeta",
                   json{{"pack", {{"pack_format", format}, {"description", name}}}}.dump());
        if (!mode.empty()) temp.write("game/resourcepacks/" + name + "/fake-mode.txt", mode);
    }
    // The folder name comes from the pack's contents at the time of the call. A test that edits a
    // pack must take this path before the edit if it wants the earlier store.
    fs::path store_of(const std::string& name) const {
        return game() / ".ruvo" / "resource-pack-conversions" / pack_fingerprint(game() / "resourcepacks" / name).value();
    }
    // The pack names of the progress events sent so far, with their messages.
    std::vector<std::pair<std::string, std::string>> progress() const {
        std::vector<std::pair<std::string, std::string>> sent;
        for (const auto& event : app.events()) {
            if (event.name != progress_event) continue;
            const json payload = json::parse(event.payload_json);
            sent.emplace_back(payload["packName"].get<std::string>(), payload["message"].get<std::string>());
        }
        return sent;
    }
    // Sleeps at most 3000 times 20 ms, about a minute. The last check catches a file that appeared
    // during the final sleep.
    static bool wait_for(const fs::path& file) {
        for (int i = 0; i < 3000 && !fs::exists(file); ++i) std::this_thread::sleep_for(20ms);
        return fs::exists(file);
    }

    test::ScopedEnv java_home{"JAVA_HOME", "/usr/lib/jvm/java-17-openjdk-amd64"};
    // Read when the fixture is constructed, so it holds the values from before SetUp changes them.
    core::http::Endpoints saved_endpoints = core::http::endpoints();
    test::RecordingAppHandle app{temp / "RUVO"};
};

TEST_F(ConversionBatch, ACancelDuringTheSecondJobLetsItFinishAndSkipsTheThird) {
    folder_pack("A", 15);
    // The second line of the mode file names the release path. The test takes "release.started" as
    // the sign that B is being converted, and writes "release" to let it go on.
    folder_pack("B", 15, "block\n" + release().string());
    folder_pack("C", 15);
    auto running = std::async(std::launch::async, [&] { return ensure_resource_pack_conversions(app, "1.21.4"); });
    ASSERT_TRUE(wait_for(temp / "release.started"));
    // Must fall between the two files: earlier, B might not start; after the release, C might
    // start before the cancel is seen.
    supersede_resource_pack_conversions();
    temp.write("release", "");
    auto listing = running.get();
    ASSERT_TRUE(listing) << listing.error();
    EXPECT_TRUE(listing->superseded);
    using Sent = std::vector<std::pair<std::string, std::string>>;
    // Comparing the whole list shows both that B reached "Ready" after the cancel and that C was
    // never announced.
    EXPECT_EQ(progress(), (Sent{{"A", "Converting\u2026"}, {"A", "Ready"}, {"B", "Converting\u2026"}, {"B", "Ready"}}));
    EXPECT_TRUE(fs::exists(store_of("B") / "1.21.4.zip"));
    EXPECT_FALSE(fs::exists(store_of("C") / "1.21.4.zip"));
}

TEST_F(ConversionBatch, OfTwoRequestsTheFirstIsSupersededAndTheSecondConverts) {
    folder_pack("A", 15, "block\n" + release().string());
    folder_pack("B", 15);
    auto first = std::async(std::launch::async, [&] { return ensure_resource_pack_conversions(app, "1.21.4"); });
    ASSERT_TRUE(wait_for(temp / "release.started"));
    // A is already being converted here, so the counter holds the first request's generation, and
    // a later change can only come from the second request.
    const auto first_generation = RESOURCE_PACK_CONVERSION_GENERATION.load();
    auto second = std::async(std::launch::async, [&] { return ensure_resource_pack_conversions(app, "1.21.4"); });
    // Released once the second request has taken its generation, so the first must stop after A.
    while (RESOURCE_PACK_CONVERSION_GENERATION.load() == first_generation) std::this_thread::sleep_for(5ms);
    temp.write("release", "");
    // Both results are collected before any assertion, so neither request is still running when
    // the checks begin.
    auto first_listing = first.get();
    auto second_listing = second.get();
    ASSERT_TRUE(first_listing) << first_listing.error();
    ASSERT_TRUE(second_listing) << second_listing.error();
    EXPECT_TRUE(first_listing->superseded);
    EXPECT_FALSE(second_listing->superseded);
    EXPECT_TRUE(fs::exists(store_of("A") / "1.21.4.zip"));
    EXPECT_TRUE(fs::exists(store_of("B") / "1.21.4.zip"));
}

TEST_F(ConversionBatch, AHangingConverterIsEndedAtTheLimit) {
    const fs::path pid_file = temp / "converter.pid";
    folder_pack("Stuck", 15, "hang\n" + pid_file.string());
    // The limits are passed in so that the test takes seconds: the converter gets 6000 ms and is
    // looked at every 50 ms.
    auto listing = ensure_resource_pack_conversions_with(app, "1.21.4", {.time_limit = 6000ms, .poll_interval = 50ms});
    ASSERT_TRUE(listing) << listing.error();
    const std::string error = TempDir::read(store_of("Stuck") / "1.21.4.error");
    // Only the fixed start of the message is compared; what follows it is left open.
    EXPECT_TRUE(error.starts_with("ResourcePackConverter timed out. ")) << error;
    ASSERT_TRUE(fs::exists(pid_file));
    // With a wait of 0 ms the process must already be gone when the call returns, not some time
    // later.
    EXPECT_TRUE(test::ends_within(std::stoi(TempDir::read(pid_file)), 0ms));
}

TEST_F(ConversionBatch, WithoutAJarOnlyTheJobsThatNeedTheConverterFail) {
    folder_pack("Old", 15);
    folder_pack("Newer", 69);
    // For 1.21.11 both packs need a job, but of different kinds: format 15 has to go through the
    // converter, while format 69 only has its metadata rewritten.
    auto plan = plan_resource_pack_conversions(game(), "1.21.11", true, std::nullopt);
    ASSERT_TRUE(plan) << plan.error();
    ASSERT_EQ(plan->jobs.size(), 2U);
    // One job that needs the converter is enough to set this for the whole plan.
    EXPECT_TRUE(plan->converter_needed);
    // The last argument is the jar, absent here. The batch still succeeds as a whole; the missing
    // jar is recorded against Old alone, and Newer is built.
    auto listing = run_conversion_batch(app, "1.21.11", begin_resource_pack_conversion(), plan->jobs, std::nullopt);
    ASSERT_TRUE(listing) << listing.error();
    EXPECT_EQ(TempDir::read(store_of("Old") / "1.21.11.error"), "ResourcePackConverter jar is missing.");
    EXPECT_TRUE(fs::exists(store_of("Newer") / "1.21.11.zip"));
}

TEST_F(ConversionBatch, AStaleBatchSendsNothingAndAnEmptyOneIsNotSuperseded) {
    folder_pack("Old", 15);
    auto plan = plan_resource_pack_conversions(game(), "1.21.4", true, std::nullopt);
    ASSERT_TRUE(plan) << plan.error();
    const auto stale = begin_resource_pack_conversion();
    // Moves the generation on before the batch starts, so the batch is out of date from its first
    // job.
    supersede_resource_pack_conversions();
    auto skipped = run_conversion_batch(app, "1.21.4", stale, plan->jobs, std::nullopt);
    ASSERT_TRUE(skipped) << skipped.error();
    EXPECT_TRUE(skipped->superseded);
    // With a current generation and no jobs there is nothing to skip, so the result must not claim
    // to be superseded.
    auto empty = run_conversion_batch(app, "1.21.4", begin_resource_pack_conversion(), {}, std::nullopt);
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_FALSE(empty->superseded);
    // Covers both runs: the stale one must stop before it announces its first job.
    EXPECT_TRUE(progress().empty());
}

TEST_F(ConversionBatch, APackChangedAfterPlanningIsLeftAndRecorded) {
    folder_pack("Old", 15);     // needs the converter
    folder_pack("Newer", 69);   // a rewrite only, built beside the first fingerprint
    auto plan = plan_resource_pack_conversions(game(), "1.21.11", true, std::nullopt);
    ASSERT_TRUE(plan) << plan.error();
    ASSERT_EQ(plan->jobs.size(), 2U);
    // Taken before the edits below, because the added files change the fingerprints and store_of
    // would then name other folders. The batch records its errors under the fingerprints that were
    // planned.
    const fs::path stores[] = {store_of("Old"), store_of("Newer")};
    temp.write("game/resourcepacks/Old/new.txt", "changed");
    temp.write("game/resourcepacks/Newer/new.txt", "changed");
    auto listing = run_conversion_batch(app, "1.21.11", begin_resource_pack_conversion(), plan->jobs, std::nullopt);
    ASSERT_TRUE(listing) << listing.error();
    for (const fs::path& store : stores) {
        EXPECT_EQ(TempDir::read(store / "1.21.11.error"),
                  "The resource pack changed before conversion started. Original was left untouched.");
        // The error must be the only file, so neither a copy nor a partly built one stays behind.
        EXPECT_EQ(names_in(store), std::vector<std::string>{"1.21.11.error"});
    }
}

}  // namespace ruvo::resource_packs::conversion_batch_test
