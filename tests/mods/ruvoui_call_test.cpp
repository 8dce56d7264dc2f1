// `ensure_ruvoui_external` through ruvo-call against the maker's site as an HTTPS fake.

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <regex>

#include <gtest/gtest.h>

#include "ruvoui_call_fixture.hpp"

namespace ruvo::mods::ruvoui_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gives 0 when stat fails. Two paths on one file system with the same non-zero number are one file
// under two names, which is how a hard link is told from a copy.
ino_t inode_of(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A name with ".part-" in it marks an unfinished download. The tests expect none to remain, after
// a success or a failure.
bool has_part_file(const fs::path& folder) {
    const auto names = test::names_in(folder);
    return std::any_of(names.begin(), names.end(), [](const std::string& name) { return name.find(".part-") != std::string::npos; });
}

// Leaves out the marker file and anything else that is not a jar, so one comparison shows both
// that the wanted jar is there and that old ones are gone.
std::vector<std::string> jars_in(const fs::path& folder) {
    std::vector<std::string> jars;
    for (const auto& name : test::names_in(folder)) {
        if (name.ends_with(".jar")) jars.push_back(name);
    }
    return jars;
}

// Three calls with the same spec build on each other's files. The first downloads, the second
// finds jar and record in place, and the third has lost the jar but still has the cache. The
// request count stays at 1 throughout.
TEST_F(RuvoUiCallTest, InstallsThenKeepsWithoutARequestThenRestoresFromTheLinkedCache) {
    const std::string jar = jar_bytes(4000, 'v');
    serve(jar);
    const auto first = ensure(spec_for(jar));
    ASSERT_EQ(first.code, 0) << first.out;
    EXPECT_EQ(first.answer["status"], "installed") << first.out;
    EXPECT_EQ(first.answer["last_updated"], "2025-01-01T10:00:00Z");
    EXPECT_TRUE(std::regex_match(first.answer["downloaded_at"].get<std::string>(),
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    // The first line speaks of a corrupt installation although the folder starts out without a
    // jar, as a missing jar gets the same message. The size appears as Some(4000) because the spec
    // gives one.
    const std::vector<std::string> install_lines = {
        "[RuvoUI] Korrupte RuvoUI-Installation erkannt, installiere neu",
        "[RuvoUI] Lade RuvoUI 2.0 herunter (last_updated=2025-01-01T10:00:00Z, size=Some(4000))",
        "[RuvoUI] Download validiert (SHA256)",
        "[RuvoUI] RuvoUI 2.0 installiert (ruvoui-2.0.jar)",
    };
    EXPECT_EQ(first.logs, install_lines);
    EXPECT_NE(first.out.find(R"(event mods:progress {"message":"Downloading ruvoui-2.0.jar","progress":0.85})"),
              std::string::npos);
    EXPECT_EQ(jars_in(mods_folder()), std::vector<std::string>{"ruvoui-2.0.jar"});
    EXPECT_EQ(test::TempDir::read(mods_folder() / "ruvoui-2.0.jar"), jar);
    EXPECT_FALSE(has_part_file(mods_folder()));
    EXPECT_TRUE(fs::exists(mods_folder() / ".vosmarel-ruvoui.json"));
    EXPECT_EQ(requests_to(jar_path), 1U);

    const auto second = ensure(spec_for(jar));
    // Compares the raw text, so key order and the explicit null count too. The time is the first
    // call's, which shows that it comes from the record and not from the clock. dump() supplies
    // its quotes.
    EXPECT_EQ(second.answer_text,
              R"({"status":"up_to_date","filename":"ruvoui-2.0.jar","version":"2.0","error":null,"last_updated":"2025-01-01T10:00:00Z","downloaded_at":)" +
                  first.answer["downloaded_at"].dump() + "}");
    EXPECT_EQ(second.logs, std::vector<std::string>{"[RuvoUI] Lokale Installation aktuell"});
    EXPECT_TRUE(second.progress.empty());
    EXPECT_EQ(requests_to(jar_path), 1U);

    // Only the jar goes. The marker and the cache entry stay, and the restore works from the cache
    // without asking the site.
    fs::remove(mods_folder() / "ruvoui-2.0.jar");
    const auto third = ensure(spec_for(jar));
    EXPECT_EQ(third.answer["status"], "up_to_date") << third.out;
    EXPECT_EQ(third.logs, (std::vector<std::string>{"[RuvoUI] RuvoUI für Minecraft 1.21.1 aus dem Cache wiederhergestellt",
                                                    "[RuvoUI] Lokale Installation aktuell"}));
    EXPECT_EQ(requests_to(jar_path), 1U);
    // The same inode means the restored jar is a link to the cached one and not a second copy.
    EXPECT_EQ(inode_of(mods_folder() / "ruvoui-2.0.jar"), inode_of(cache_folder() / "ruvoui-2.0.jar"));
}

// The site notes when each request arrives, so the pauses are measured from outside the child
// process.
TEST_F(RuvoUiCallTest, ThreeNotFoundAnswersFailAfterGrowingPauses) {
    std::mutex mutex;
    std::vector<std::chrono::steady_clock::time_point> times;
    // The handler refers to variables of this test body, so no request may arrive after it ends.
    // By the time ensure() returns, the child has already given its exit code.
    site.route("GET", std::string(jar_path), [&](const test::RecordedRequest&) {
        std::lock_guard lock(mutex);
        times.push_back(std::chrono::steady_clock::now());
        return test::FakeResponse{.status = 404};
    });
    const std::string jar = jar_bytes(100, 'n');
    const auto result = ensure(spec_for(jar));
    const std::string attempt_text = "HTTP 404 Not Found for " + url();
    // Each attempt logs its own failure, and the last error is repeated in a closing line that
    // also appears in the answer.
    EXPECT_EQ(result.logs, (std::vector<std::string>{
                               "[RuvoUI] Korrupte RuvoUI-Installation erkannt, installiere neu",
                               "[RuvoUI] Lade RuvoUI 2.0 herunter (last_updated=2025-01-01T10:00:00Z, size=Some(100))",
                               "[RuvoUI] Download-Versuch 1/3 fehlgeschlagen: " + attempt_text,
                               "[RuvoUI] Download-Versuch 2/3 fehlgeschlagen: " + attempt_text,
                               "[RuvoUI] Download-Versuch 3/3 fehlgeschlagen: " + attempt_text,
                               "[RuvoUI] Download fehlgeschlagen: RuvoUI download failed after 3 attempts: " + attempt_text,
                           }));
    // A failed answer still names the requested version, while the filename and both dates are
    // null because nothing was installed.
    EXPECT_EQ(result.answer_text, R"({"status":"failed","filename":null,"version":"2.0","error":"RuvoUI download failed after 3 attempts: )" +
                                      attempt_text + R"(","last_updated":null,"downloaded_at":null})");
    std::lock_guard lock(mutex);
    ASSERT_EQ(times.size(), 3U);
    // Only lower bounds are checked. A slow machine can stretch the pauses but not shorten them,
    // so the test does not depend on load.
    EXPECT_GE(times[1] - times[0], 400ms);
    EXPECT_GE(times[2] - times[1], 800ms);
    EXPECT_FALSE(has_part_file(mods_folder()));
}

TEST_F(RuvoUiCallTest, AWrongDigestFailsAndRemovesAStaleTargetButKeepsAMatchingOne) {
    // Both jars have 3000 bytes, so a size check cannot tell them apart and the digest has to.
    const std::string wanted = jar_bytes(3000, 'w');
    const std::string served = jar_bytes(3000, 's');
    serve(served);
    // Same size, other bytes, no record: the size alone must not keep it.
    temp.write(".minecraft/cloud-mods/pack-1.21.1/ruvoui-2.0.jar", served);
    const auto result = ensure(spec_for(wanted));
    EXPECT_EQ(result.answer["status"], "failed") << result.out;
    EXPECT_EQ(result.answer["error"], "RuvoUI SHA256 mismatch");
    EXPECT_NE(std::find(result.logs.begin(), result.logs.end(),
                        "[RuvoUI] Validierung fehlgeschlagen: RuvoUI SHA256 mismatch"),
              result.logs.end());
    // The file that was there before the call is gone as well, since its bytes do not match the
    // requested digest.
    EXPECT_FALSE(fs::exists(mods_folder() / "ruvoui-2.0.jar"));
    EXPECT_FALSE(has_part_file(mods_folder()));
    EXPECT_EQ(requests_to(jar_path), 1U) << "a bad digest is not retried";

    // A target that is the requested jar survives a bad download asked for by a newer date.
    serve(wanted);
    // A proper install first, so that the jar and its record both match the digest asked for next.
    ASSERT_EQ(ensure(spec_for(wanted)).answer["status"], "installed");
    serve(served);
    auto newer = spec_for(wanted);
    // Digest, name and version stay the same. The later date alone makes the command download
    // again, and the site now sends the wrong bytes.
    newer["last_updated"] = "2025-06-01T00:00:00Z";
    const auto refused = ensure(newer);
    EXPECT_EQ(refused.answer["error"], "RuvoUI SHA256 mismatch") << refused.out;
    EXPECT_EQ(refused.logs.front(), "[RuvoUI] Neue RuvoUI-Version verfügbar (last_updated)");
    // The target is still the requested jar, so a refused download must leave it in place, where
    // the stale one above was removed.
    EXPECT_EQ(test::TempDir::read(mods_folder() / "ruvoui-2.0.jar"), wanted);
    EXPECT_FALSE(has_part_file(mods_folder()));
}

// Without a size in the spec, an old jar could only be judged by its digest. It does not match, so
// the new jar is downloaded and the old name is removed.
TEST_F(RuvoUiCallTest, AnOldJarOfAnotherNameIsNotKeptWhenNoSizeIsGiven) {
    const std::string jar = jar_bytes(2000, 'x');
    serve(jar);
    temp.write(".minecraft/cloud-mods/pack-1.21.1/ruvoui-1.0.jar", jar_bytes(1500, 'o'));
    const auto result = ensure(spec_for(jar, false));
    EXPECT_EQ(result.answer["status"], "installed") << result.out;
    EXPECT_EQ(jars_in(mods_folder()), std::vector<std::string>{"ruvoui-2.0.jar"});
    EXPECT_EQ(test::TempDir::read(mods_folder() / "ruvoui-2.0.jar"), jar);
    EXPECT_NE(std::find(result.logs.begin(), result.logs.end(), "[RuvoUI] Lade RuvoUI 2.0 herunter (last_updated=2025-01-01T10:00:00Z, size=None)"),
              result.logs.end());
    // A stale jar left in the cache entry under another name is not what the cache keeps.
    EXPECT_EQ(jars_in(cache_folder()), std::vector<std::string>{"ruvoui-2.0.jar"});
    EXPECT_EQ(test::TempDir::read(cache_folder() / "ruvoui-2.0.jar"), jar);
}

TEST_F(RuvoUiCallTest, ProgressStaysBelowOneUntilTheFinalEvent) {
    const std::string jar = jar_bytes(60000, 'p');
    // The slow body gives the download time to report more than once, which the count below needs.
    site.route("GET", std::string(jar_path), test::FakeResponse{.body = jar, .trickle = test::Trickle{6000, 40ms}});
    const auto result = ensure(spec_for(jar));
    ASSERT_EQ(result.answer["status"], "installed") << result.out;
    std::vector<nlohmann::json> downloads;
    for (const auto& event : result.progress) {
        if (event["phase"] == "download") downloads.push_back(event);
    }
    // With a single event, front and back would be the same one, and the checks on the first and
    // last would contradict each other.
    ASSERT_GE(downloads.size(), 2U) << result.out;
    EXPECT_EQ(downloads.front(), nlohmann::json::parse(
                                     R"({"phase":"download","filename":"ruvoui-2.0.jar","version":"2.0","downloaded":0,"total":60000,"progress":0.0})"));
    // Leaves out the last event, the only one allowed to reach 1.0. Writing the bound as i + 1
    // avoids subtracting from an unsigned size.
    for (std::size_t i = 0; i + 1 < downloads.size(); ++i) EXPECT_LE(downloads[i]["progress"].get<double>(), 0.99);
    EXPECT_EQ(downloads.back()["progress"], 1.0);
    EXPECT_EQ(downloads.back()["downloaded"], 60000);
    // Makes room for the verify and done events that follow the downloads, and keeps the index
    // size() - 2 below valid.
    ASSERT_GE(result.progress.size(), downloads.size() + 2);
    const auto& verify = result.progress[result.progress.size() - 2];
    const auto& done = result.progress.back();
    EXPECT_EQ(verify["phase"], "verify");
    // The closing event repeats the full byte counts, so a listener needs no earlier event to show
    // the end state.
    EXPECT_EQ(done, nlohmann::json::parse(
                        R"({"phase":"done","filename":"ruvoui-2.0.jar","version":"2.0","downloaded":60000,"total":60000,"progress":1.0})"));
}

// Both builds have 800 bytes and the spec leaves the size out. The record holds the first digest,
// the request names another, so the jar on disk must be hashed; it fails and a second download
// follows.
TEST_F(RuvoUiCallTest, ADigestOtherThanTheRecordedOneIsCheckedBeforeTheJarStays) {
    const std::string first = jar_bytes(800, '1');
    serve(first);
    ASSERT_EQ(ensure(spec_for(first, false)).answer["status"], "installed");
    // Same name, version and date, no size: only the digest tells the new build apart.
    const std::string rebuilt = jar_bytes(800, '2');
    serve(rebuilt);
    const auto result = ensure(spec_for(rebuilt, false));
    EXPECT_EQ(result.answer["status"], "installed") << result.out;
    EXPECT_EQ(test::TempDir::read(mods_folder() / "ruvoui-2.0.jar"), rebuilt);
    EXPECT_EQ(requests_to(jar_path), 2U);
    // With the digest recorded, the next call keeps the jar without hashing or asking.
    EXPECT_EQ(ensure(spec_for(rebuilt, false)).answer["status"], "up_to_date");
    EXPECT_EQ(requests_to(jar_path), 2U);
}

// The jar is served as well, so a needless download would succeed and only the request count of 0
// would reveal it.
TEST_F(RuvoUiCallTest, AMatchingJarOfAnotherNameIsMovedIntoPlaceWithoutADownload) {
    const std::string jar = jar_bytes(1200, 'm');
    serve(jar);
    // The capitals in the name show that old jars are recognised whatever their case. This one has
    // the requested digest and is renamed, while the stale one beside it is removed.
    temp.write(".minecraft/cloud-mods/pack-1.21.1/RuvoUI-old.jar", jar);
    temp.write(".minecraft/cloud-mods/pack-1.21.1/ruvoui-stale.jar", jar_bytes(900, 'q'));
    const auto result = ensure(spec_for(jar, false));
    EXPECT_EQ(result.answer["status"], "up_to_date") << result.out;
    EXPECT_EQ(requests_to(jar_path), 0U);
    EXPECT_EQ(jars_in(mods_folder()), std::vector<std::string>{"ruvoui-2.0.jar"});
    EXPECT_EQ(test::TempDir::read(mods_folder() / "ruvoui-2.0.jar"), jar);
}

// The spec spells the loader "NeoForge" and puts spaces around the digest. The loader is
// lowercased into the key "neoforge-1.21.1". The digest is matched without its spaces but recorded
// exactly as it was given.
TEST_F(RuvoUiCallTest, TheStoreAndTheMarkerHoldTheInstalledRecord) {
    const std::string jar = jar_bytes(700, 'g');
    serve(jar);
    auto spec = spec_for(jar);
    spec["loader"] = "NeoForge";
    spec["sha256"] = " " + sha256_hex(jar) + " ";
    const auto result = ensure(spec);
    ASSERT_EQ(result.answer["status"], "installed") << result.out;
    // The record's lines, indented for where it stands.
    const auto record = [&](std::string_view indent) {
        const std::vector<std::string> lines = {
            R"("version": "2.0",)",
            R"("last_updated": "2025-01-01T10:00:00Z",)",
            R"("uploaded_at": null,)",
            R"("downloaded_at": )" + result.answer["downloaded_at"].dump() + ",",
            R"("filename": "ruvoui-2.0.jar",)",
            R"("minecraft": "neoforge-1.21.1",)",
            R"("source": "rudovevuzeva",)",
            R"("sha256": " )" + sha256_hex(jar) + R"( ")",
        };
        std::string text;
        for (const auto& line : lines) text += std::string(indent) + line + "\n";
        return text;
    };
    // The state file groups records by Minecraft version with the loader in front, so each key has
    // its own entry. Neither file ends with a newline.
    EXPECT_EQ(test::TempDir::read(temp / "RUVO/ruvoui-external-state.json"),
              "{\n  \"by_minecraft\": {\n    \"neoforge-1.21.1\": {\n" + record("      ") + "    }\n  }\n}");
    EXPECT_EQ(test::TempDir::read(mods_folder() / ".vosmarel-ruvoui.json"), "{\n" + record("  ") + "}");
    // The cache folder uses the same key. A fabric request for 1.21.1 uses plain "1.21.1", so
    // builds for the two loaders do not overwrite each other.
    EXPECT_TRUE(fs::exists(temp / "RUVO/ruvoui-cache/neoforge-1.21.1/ruvoui-2.0.jar"));
}

// An empty body counts as a failed attempt even with a good status, and is tried three times like
// an HTTP error. A wrong digest, in contrast, ends the call after one request.
TEST_F(RuvoUiCallTest, EmptyBodiesFailEveryAttemptAndAFailureThenASuccessLogsOneAttempt) {
    serve("");
    const std::string jar = jar_bytes(500, 'e');
    const auto empty = ensure(spec_for(jar));
    EXPECT_EQ(empty.answer["error"], "RuvoUI download failed after 3 attempts: Server returned an empty file for " + url());
    EXPECT_EQ(requests_to(jar_path), 3U);

    // Counts requests inside the handler: the first gets a 503 and each later one the jar. It is
    // atomic because the handler need not run on the test's thread.
    std::atomic<int> calls{0};
    site.route("GET", std::string(jar_path), [&](const test::RecordedRequest&) {
        return ++calls == 1 ? test::FakeResponse{.status = 503} : test::FakeResponse{.body = jar};
    });
    const auto retried = ensure(spec_for(jar));
    EXPECT_EQ(retried.answer["status"], "installed") << retried.out;
    const auto attempts = std::count_if(retried.logs.begin(), retried.logs.end(), [](const std::string& line) {
        return line.starts_with("[RuvoUI] Download-Versuch ");
    });
    // Attempt lines are written for failures only, so the second, successful try adds none.
    EXPECT_EQ(attempts, 1);
    EXPECT_NE(std::find(retried.logs.begin(), retried.logs.end(),
                        "[RuvoUI] Download-Versuch 1/3 fehlgeschlagen: HTTP 503 Service Unavailable for " + url()),
              retried.logs.end());
}

// Refusals come in two kinds. A spec that can be read but is not acceptable exits with 0 and a
// "failed" answer, while one that lacks a required key makes the command itself fail with 1.
TEST_F(RuvoUiCallTest, RefusedRequestsAreFailedAnswersNotErrors) {
    const std::string jar = jar_bytes(100, 'r');
    // Each case changes one key of an otherwise good spec, so the error can only come from that
    // key.
    struct Case {
        const char* key;
        nlohmann::json value;
        const char* error;
    };
    // Spaces at either end, a tab or a path in the filename are refused, not trimmed. A digest of
    // 63 characters is one short of the 64 hex digits of a SHA256 and is treated like a missing
    // one.
    const Case cases[] = {
        {"filename", "ruvoui-2.0.jar ", "Unsafe RuvoUI filename"},
        {"filename", " ruvoui-2.0.jar", "Unsafe RuvoUI filename"},
        {"filename", "ruvoui\t2.0.jar", "Unsafe RuvoUI filename"},
        {"filename", "../ruvoui.jar", "Unsafe RuvoUI filename"},
        {"url", "http://ruvo.test/ruvoui/x.jar", "RuvoUI URL must be HTTPS"},
        {"sha256", std::string(63, 'a'), "RuvoUI download refused: missing SHA256"},
        {"sha256", nullptr, "RuvoUI download refused: missing SHA256"},
    };
    for (const auto& c : cases) {
        auto spec = spec_for(jar);
        spec[c.key] = c.value;
        const auto result = ensure(spec);
        EXPECT_EQ(result.code, 0) << result.out;
        EXPECT_EQ(result.answer["status"], "failed") << c.value;
        EXPECT_EQ(result.answer["error"], c.error) << c.value;
        // The refusal comes before the install starts, so not even the first log line appears.
        EXPECT_TRUE(result.logs.empty()) << c.value;
    }
    // Counts requests on all paths and over all cases: none of the refused specs reached the site.
    EXPECT_EQ(site.requests().size(), 0U);
    auto missing = spec_for(jar);
    // Without "minecraft" there is no valid request to answer, which is why only the exit code is
    // checked here.
    missing.erase("minecraft");
    const auto refused = ensure(missing);
    EXPECT_EQ(refused.code, 1) << refused.out;
}

}  // namespace
}  // namespace ruvo::mods::ruvoui_test
