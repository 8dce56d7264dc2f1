// Version loading against an HTTPS fake of the metadata service: the manifest with its
// attempts and texts, the stored record reused by its SHA-1, and base chains.

#include "versions/files/version_loading.hpp"

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/digest.hpp"
#include "core/http/clients.hpp"
#include "download_test_support.hpp"
#include "published_fixtures.hpp"
#include "support/recording_app_handle.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace ruvo::versions {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using download_testing::run_on_runtime;
using test::FakeResponse;

constexpr const char* kFakeManifestPath = "/mc/game/version_manifest_v2.json";

// The metadata service: a manifest listing the records it serves, each with the SHA-1 of the
// bytes it serves.
class FakeMetadataService {
public:
    // The server has to exist before the endpoints are pointed at it, which the order of the
    // members below ensures. The manifest is published at once with an empty version list, so a
    // test that serves no record still gets a valid manifest.
    FakeMetadataService()
        : server_({.https = true, .hosts = {"meta.ruvo.test"}}),
          endpoints_([this](core::http::Endpoints& e) {
              server_.apply_to(e);
              e.mojang_meta = server_.origin();
          }) {
        publish_manifest();
    }

    // Adds the record to the manifest, routes its bytes and publishes the manifest again. With a
    // trickle the body is sent in small pieces, which keeps a download open long enough to act on
    // it. Serving the same id twice would leave two entries in the manifest, since nothing is
    // replaced.
    void serve_record(const std::string& id, std::string bytes, std::optional<test::Trickle> trickle = std::nullopt) {
        const auto path = "/v1/packages/" + id + ".json";
        // The digest has to be taken here, before the bytes are moved into the response below.
        entries_.push_back(nlohmann::ordered_json{{"id", id},
                                                  {"type", "release"},
                                                  {"url", server_.url(path)},
                                                  {"sha1", core::digest_hex(bytes, "sha1").value()}});
        server_.route("GET", path, FakeResponse{.body = std::move(bytes), .trickle = trickle});
        publish_manifest();
    }

    // The manifest answers these statuses first, in order, then the real manifest.
    void fail_manifest_first(std::vector<FakeResponse> failures) {
        // The route's handler reads and shortens this list under the same lock while it answers
        // requests.
        std::lock_guard lock(mutex_);
        manifest_failures_ = std::move(failures);
    }

    // Counts by path whatever the answer was, so failed manifest attempts are included.
    std::size_t requests_for(std::string_view path) const {
        std::size_t count = 0;
        for (const auto& request : server_.requests()) count += request.path() == path ? 1 : 0;
        return count;
    }
    // Returns a copy made under the lock, so the caller can index it while further requests
    // arrive.
    std::vector<std::chrono::steady_clock::time_point> manifest_times() const {
        std::lock_guard lock(mutex_);
        return manifest_times_;
    }
    std::string manifest_url() const { return server_.url(kFakeManifestPath); }

private:
    // The handler captures the manifest text by value, so it serves the entries as they were at
    // this call; a later entry shows only after publishing again. The queued failures and the
    // recorded times are members, and so carry over from one publishing to the next.
    void publish_manifest() {
        const auto manifest = nlohmann::ordered_json{{"latest", {{"release", "1.20.1"}}}, {"versions", entries_}}.dump(4);
        server_.route("GET", kFakeManifestPath, [this, manifest](const test::RecordedRequest&) {
            std::lock_guard lock(mutex_);
            // The time is taken before the answer is chosen, so attempts that get a failure are
            // recorded too and the pauses between them can be measured.
            manifest_times_.push_back(std::chrono::steady_clock::now());
            if (manifest_failures_.empty()) return FakeResponse{.body = manifest};
            // Copied out before the erase, which would otherwise leave nothing to return. Each
            // failure is used once.
            auto failure = manifest_failures_.front();
            manifest_failures_.erase(manifest_failures_.begin());
            return failure;
        });
    }

    test::FakeHttpServer server_;
    test::ScopedEndpoints endpoints_;
    nlohmann::ordered_json entries_ = nlohmann::ordered_json::array();
    // Guards the two vectors below; mutable so that the const manifest_times() can lock it.
    mutable std::mutex mutex_;
    std::vector<FakeResponse> manifest_failures_;
    std::vector<std::chrono::steady_clock::time_point> manifest_times_;
};

// The temporary folder itself serves as the app data folder, so a record lies at
// versions/<id>/<id>.json directly below it. The helpers wrap the asynchronous loading calls and
// wait for their results, and requests reach the fake because meta redirects the metadata address
// for the whole test.
class VersionLoading : public test::TempDirTest {
protected:
    Result<std::string> fetch(const std::string& id) {
        return run_on_runtime(fetch_version_json(core::http::shared_http_client(), app, id));
    }
    Result<VersionDetails> resolve(VersionDetails details) {
        return run_on_runtime(load_version_details(core::http::shared_http_client(), app, std::move(details)));
    }
    Result<VersionManifest> manifest() { return run_on_runtime(load_version_manifest(core::http::shared_http_client())); }
    fs::path stored(const std::string& id) const { return temp.path() / "versions" / id / (id + ".json"); }

    const std::string record_1201 = test::read_published_fixture("mojang/versions/1.20.1.json");
    FakeMetadataService meta;
    test::RecordingAppHandle app{temp.path()};
};

// The manifest is what supplies the expected SHA-1, so the second fetch asks for it again but
// finds the stored file matching and leaves the record alone: two manifest requests, one record
// request. No partial file may remain once the record is in place.
TEST_F(VersionLoading, RecordIsStoredThenReusedForOneManifestRequest) {
    meta.serve_record("1.20.1", record_1201);

    EXPECT_EQ(fetch("1.20.1"), record_1201);
    EXPECT_EQ(test::TempDir::read(stored("1.20.1")), record_1201);
    EXPECT_EQ(meta.requests_for(kFakeManifestPath), 1u);
    EXPECT_EQ(meta.requests_for("/v1/packages/1.20.1.json"), 1u);

    EXPECT_EQ(fetch("1.20.1"), record_1201);
    EXPECT_EQ(meta.requests_for(kFakeManifestPath), 2u);
    EXPECT_EQ(meta.requests_for("/v1/packages/1.20.1.json"), 1u);
    EXPECT_TRUE(download_testing::part_files_below(temp.path()).empty());
}

// The stored text is valid JSON, but its SHA-1 differs from the manifest's. The file is therefore
// replaced with the downloaded bytes and not merely passed over.
TEST_F(VersionLoading, ChangedStoredRecordIsDownloadedAgain) {
    meta.serve_record("1.20.1", record_1201);
    temp.write("versions/1.20.1/1.20.1.json", "{\"edited\":true}");

    EXPECT_EQ(fetch("1.20.1"), record_1201);
    EXPECT_EQ(test::TempDir::read(stored("1.20.1")), record_1201);
    EXPECT_EQ(meta.requests_for("/v1/packages/1.20.1.json"), 1u);
}

TEST_F(VersionLoading, RecordRefusalsAndTheirTexts) {
    meta.serve_record("1.20.1", record_1201);
    // A file stored under this id does not help: the manifest does not list it, so there is no
    // SHA-1 to check it against and the fetch fails.
    temp.write("versions/1.20.1-forge-47.2.0/1.20.1-forge-47.2.0.json", "{}");

    EXPECT_EQ(fetch("1.20.1-forge-47.2.0"), fail("Version '1.20.1-forge-47.2.0' not found in manifest"));
    EXPECT_EQ(fetch("a/b"), fail("Unsafe file name: a/b"));
    EXPECT_EQ(fetch(".."), fail("Unsafe file name: .."));
    EXPECT_EQ(meta.requests_for(kFakeManifestPath), 1u);  // unsafe ids ask nothing

    // A handle made without a folder has nowhere to store a record. The id is one the manifest
    // lists, so the failure is about the folder alone.
    test::RecordingAppHandle homeless;
    const auto no_folder = run_on_runtime(fetch_version_json(core::http::shared_http_client(), homeless, "1.20.1"));
    EXPECT_EQ(no_folder, fail("The application data folder could not be found."));
}

// Each call makes up to three attempts. The first call uses two failures and then gets the real
// manifest, which makes times 0 to 2; the second uses three failures, times 3 to 5.
TEST_F(VersionLoading, ManifestIsTriedThreeTimesWithGrowingPauses) {
    meta.fail_manifest_first({{.status = 503}, {.status = 503}});
    const auto recovered = manifest();
    ASSERT_TRUE(recovered) << recovered.error();
    EXPECT_TRUE(recovered->versions.empty());

    // Three different statuses show which one is reported: the text carries the last, 404. It also
    // shows that a 404 on an earlier step is not needed to end the attempts.
    meta.fail_manifest_first({{.status = 503}, {.status = 500}, {.status = 404}});
    EXPECT_EQ(manifest(), fail("Could not load the Minecraft version manifest after 3 attempts: Version manifest "
                               "server error: HTTP 404 Not Found for " + meta.manifest_url()));
    const auto times = meta.manifest_times();
    ASSERT_EQ(times.size(), 6u);
    // Only lower bounds are checked, since a busy machine can lengthen a pause but not shorten it.
    // The differences are taken inside the second call; times[3] - times[2] would span the two
    // calls.
    EXPECT_GE(times[4] - times[3], 400ms);
    EXPECT_GE(times[5] - times[4], 800ms);

    // An answer that arrives but does not read as a manifest is retried as well. All three
    // attempts need a bad body, since the next one would get the real manifest and succeed. Column
    // 2 is the closing brace, where the lack of the field is noticed.
    meta.fail_manifest_first({{.body = "{}"}, {.body = "{}"}, {.body = "{}"}});
    EXPECT_EQ(manifest(), fail("Could not load the Minecraft version manifest after 3 attempts: Invalid version "
                               "manifest: missing field `versions` at line 1 column 2"));
}

TEST_F(VersionLoading, StoredRecordIsNotEnoughWithoutTheManifest) {
    meta.serve_record("1.20.1", record_1201);
    ASSERT_TRUE(fetch("1.20.1"));
    // From here the metadata address leads to a local port where nothing is expected to answer.
    // The record on disk is intact, but without the manifest its SHA-1 cannot be compared, so it
    // is not returned.
    test::ScopedEndpoints offline([](core::http::Endpoints& e) { e.mojang_meta = "https://127.0.0.1:1"; });
    const auto result = fetch("1.20.1");
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with(
        "Could not load the Minecraft version manifest after 3 attempts: Version manifest request failed: "))
        << result.error();
}

TEST_F(VersionLoading, CancelledLaunchStopsTheRecordDownloadAndKeepsTheStoredOne) {
    // Slow enough (half a minute) to be still streaming when a busy machine gets to the cancel.
    meta.serve_record("1.20.1", record_1201, test::Trickle{.bytes = 128, .every = 50ms});
    // These bytes do not match the manifest's SHA-1, which forces a download; a matching file
    // would be reused and there would be nothing to cancel.
    temp.write("versions/1.20.1/1.20.1.json", "stale");
    auto running = download_testing::start_on_runtime(launch::run_in_launch_preparation(
        std::nullopt, [this](launch::LaunchStop stop) {
            return fetch_version_json(core::http::shared_http_client(), app, "1.20.1", std::move(stop));
        }));
    // The partial file proves that the download has begun. Cancelling earlier could stop the
    // launch before it wrote anything, and the checks on the files would then show nothing.
    ASSERT_TRUE(test::wait_until([&] { return !download_testing::part_files_below(temp.path()).empty(); }));

    auto cancelled = download_testing::start_preparation_cancel();
    EXPECT_EQ(running.get(), fail("LAUNCH_CANCELLED"));
    EXPECT_TRUE(cancelled.get());
    // The download goes to a partial file, so a stopped one leaves the earlier record as it was,
    // stale or not, and takes its partial file away.
    EXPECT_EQ(test::TempDir::read(stored("1.20.1")), "stale");
    EXPECT_TRUE(download_testing::part_files_below(temp.path()).empty());
}

// The two libraries cover both outcomes of a merge with 1.20.1: gson is there already in an older
// version and is replaced, while custom:only is new and is appended.
VersionDetails chain_test_record(std::string id, std::optional<std::string> base) {
    VersionDetails record;
    record.id = std::move(id);
    record.type = "custom";
    record.main_class = "custom.Main";
    record.inherits_from = std::move(base);
    record.libraries = {Library{.name = "com.google.code.gson:gson:2.11"}, Library{.name = "custom:only:1"}};
    return record;
}

// Holds every key the reader requires, but with empty texts and no libraries, so a middle link
// adds nothing of its own to what is checked at the end of the chain.
std::string chain_test_json(const std::string& id, const std::string& base) {
    return nlohmann::ordered_json{{"id", id},
                                  {"type", "custom"},
                                  {"inheritsFrom", base},
                                  {"downloads", {{"client", {{"sha1", ""}, {"url", ""}}}}},
                                  {"libraries", nlohmann::ordered_json::array()},
                                  {"assetIndex", {{"id", "x"}, {"sha1", ""}, {"url", ""}}},
                                  {"mainClass", ""}}
        .dump();
}

// A record without a base comes back unchanged and causes no request. For top -> middle -> 1.20.1,
// middle is merged over 1.20.1 first and top over that result, so the Java version and arguments
// of 1.20.1 pass through middle, which has neither.
TEST_F(VersionLoading, BaseChainIsMergedDeepestFirst) {
    meta.serve_record("1.20.1", record_1201);
    const auto plain = chain_test_record("plain", std::nullopt);
    EXPECT_EQ(resolve(plain), plain);
    EXPECT_EQ(meta.requests_for(kFakeManifestPath), 0u);

    meta.serve_record("middle", chain_test_json("middle", "1.20.1"));
    const auto merged = resolve(chain_test_record("top", "middle"));
    ASSERT_TRUE(merged) << merged.error();
    const auto vanilla = read_version_details(record_1201).value();
    EXPECT_EQ(merged->id, "top");
    EXPECT_EQ(merged->main_class, "custom.Main");
    EXPECT_EQ(merged->java_version, vanilla.java_version);
    EXPECT_EQ(merged->arguments, vanilla.arguments);
    EXPECT_FALSE(merged->inherits_from);
    // Two libraries go in but the count rises by one, because gson takes the place of the parent's
    // entry at index 2.
    ASSERT_EQ(merged->libraries.size(), vanilla.libraries.size() + 1);
    EXPECT_EQ(merged->libraries.back().name, "custom:only:1");
    EXPECT_EQ(merged->libraries.front().name, vanilla.libraries.front().name);
    EXPECT_EQ(merged->libraries.at(2).name, "com.google.code.gson:gson:2.11");  // newer, in the parent's place
}

// The ids already visited are compared with the next base before it is looked up. This shows with
// "top", which the manifest does not list: a lookup would have failed with "not found" and not
// with the loop. The text spells out the path up to the repeated id.
TEST_F(VersionLoading, BaseChainThatComesBackFails) {
    meta.serve_record("a", chain_test_json("a", "b"));
    meta.serve_record("b", chain_test_json("b", "a"));
    EXPECT_EQ(resolve(chain_test_record("a", "b")), fail("The base versions of 'a' come back to 'a': a -> b -> a"));
    EXPECT_EQ(resolve(chain_test_record("top", "top")), fail("The base versions of 'top' come back to 'top': top -> top"));

    EXPECT_EQ(resolve(chain_test_record("top", "missing")), fail("Version 'missing' not found in manifest"));
}

}  // namespace
}  // namespace ruvo::versions
