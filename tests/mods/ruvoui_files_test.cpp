// The interface mod's jar on disk and the keep-or-download decision, on real folders.

#include <sys/stat.h>

#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ruvoui_error_text.hpp"

#include "core/digest.hpp"
#include "mods/ruvoui_decision.hpp"
#include "mods/ruvoui_files.hpp"
#include "mods/ruvoui_state.hpp"
#include "support/recording_app_handle.hpp"
#include "support/temp_dir.hpp"
#include "support/time_zone.hpp"

namespace ruvo::mods {
namespace {

namespace fs = std::filesystem;

// The cases here run the jar lookup, the linking copy, the jar cache, the clean-up and the refresh
// decision against real files in a temporary folder, then the install records and the download
// check. Requests are built from the very bytes that get written, so a file matches or misses by
// content rather than by a fixed digest. The record cases go through one app handle whose data
// folder lies in the same temporary folder, where a store keyed by game version sits beside a
// marker file in each mods folder. Times are checked last, because the refresh decision compares
// them as instants.
std::string sha256_of(std::string_view bytes) { return core::digest_hex(bytes, "sha256").value(); }

// Size and digest both come from the content, so a file holding those bytes is a match. Without a
// size the request can tell two jars apart by digest alone, which the cache case needs.
RuvoUiExternalSpec request_for(std::string_view content, std::string filename = "ruvoui-2.0.jar",
                               bool with_size = true) {
    RuvoUiExternalSpec spec{.version = "2.0", .filename = std::move(filename), .minecraft = "1.21.1"};
    if (with_size) spec.size = content.size();
    spec.sha256 = sha256_of(content);
    return spec;
}

// A failed stat gives 0, so two missing files would compare equal. The callers therefore assert
// that the copy succeeded before they compare inodes.
ino_t inode_of(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

class RuvoUiFiles : public test::TempDirTest {};

// The folder fills up step by step, and each new file adds one more way to be passed over or
// picked, so the order of the writes matters.
TEST_F(RuvoUiFiles, FindingAJarGoesBySizeAndTheRequestedNameFirst) {
    // The content is 9 bytes long. The text file has the right size but is no jar, the empty jar
    // has 0 bytes and the other jar has 12, so nothing qualifies yet.
    const auto request = request_for("new-bytes");
    EXPECT_FALSE(find_ruvoui_jar(temp.path(), request));
    temp.write("notes.txt", "new-bytes");
    temp.write("ruvoui-empty.jar", "");
    temp.write("ruvoui-other.jar", "longer-bytes");
    EXPECT_FALSE(find_ruvoui_jar(temp.path(), request)) << "sizes differ";
    // The capital letters in name and extension must not hide this jar. It is found by its 9 bytes
    // although its digest is wrong, since the lookup does not hash.
    temp.write("RuvoUI-1.0.JAR", "old-bytes");  // same size, other content
    EXPECT_EQ(find_ruvoui_jar(temp.path(), request).value_or(""), temp / "RuvoUI-1.0.JAR");
    // A size of 0 counts as no size. Several jars can then qualify, so the check asks for a find
    // and not for a certain name.
    auto no_size = request;
    no_size.size = 0;
    EXPECT_TRUE(find_ruvoui_jar(temp.path(), no_size));
    // Two jars of 9 bytes now exist, and the one with the requested name wins.
    temp.write("ruvoui-2.0.jar", "new-bytes");
    EXPECT_EQ(find_ruvoui_jar(temp.path(), request).value_or(""), temp / "ruvoui-2.0.jar");

    EXPECT_TRUE(ruvoui_file_matches(temp / "ruvoui-2.0.jar", request));
    // Both jars pass the size check, so this refusal can come from the digest alone.
    EXPECT_FALSE(ruvoui_file_matches(temp / "RuvoUI-1.0.JAR", request)) << "the digest decides";
    EXPECT_FALSE(file_sha256_matches(temp / "missing.jar", *request.sha256));
}

TEST_F(RuvoUiFiles, CopyingIntoPlaceLinksAndReplaces) {
    const auto source = temp.write("a/ruvoui.jar", "jar");
    const auto target = temp.write("b/c/ruvoui.jar", "old");
    ASSERT_TRUE(copy_ruvoui_into_place(source, target));
    EXPECT_EQ(test::TempDir::read(target), "jar");
    // Equal inodes show a hard link and not a second copy of the bytes.
    EXPECT_EQ(inode_of(source), inode_of(target));
    // Source and target may be the same path. Clearing the target first would destroy the jar
    // here, so the content is read again afterwards.
    EXPECT_TRUE(copy_ruvoui_into_place(source, source));
    EXPECT_EQ(test::TempDir::read(source), "jar");
}

TEST_F(RuvoUiFiles, TheCacheRestoresAndKeepsOnlyAJarOfTheRequestedDigest) {
    const std::string current = "current-jar";
    const auto request = request_for(current, "ruvoui-2.0.jar", false);
    const auto cache = temp / "cache";
    const auto target = temp / "mods/ruvoui-2.0.jar";
    // An old jar of the entry, under another name and with no size to tell them apart.
    temp.write("cache/ruvoui-1.0.jar", "old-jar");
    // With no size given, the old jar can be picked as a candidate. Its digest refuses it, and the
    // target must not appear even for a moment that outlasts the call.
    EXPECT_FALSE(restore_ruvoui_from_cache(cache, request, target));
    EXPECT_FALSE(fs::exists(target));

    temp.write("mods/ruvoui-2.0.jar", current);
    // The update also clears the entry's old jar, so the cache folder ends with one name.
    ASSERT_TRUE(update_ruvoui_cache(cache, request, target));
    EXPECT_EQ(test::names_in(cache), std::vector<std::string>{"ruvoui-2.0.jar"});
    EXPECT_EQ(test::TempDir::read(cache / "ruvoui-2.0.jar"), current) << "the installed jar, not the old one";
    EXPECT_EQ(inode_of(target), inode_of(cache / "ruvoui-2.0.jar"));

    // The cache holds its own link to the inode, so deleting the installed name leaves the bytes
    // there to restore from.
    fs::remove(target);
    ASSERT_TRUE(restore_ruvoui_from_cache(cache, request, target));
    EXPECT_EQ(test::TempDir::read(target), current);

    // An empty installed jar leaves the cache alone.
    temp.write("empty/ruvoui-2.0.jar", "");
    // Success here means there was nothing to keep. The cache folder must not even be created.
    ASSERT_TRUE(update_ruvoui_cache(temp / "other-cache", request, temp / "empty/ruvoui-2.0.jar"));
    EXPECT_FALSE(fs::exists(temp / "other-cache"));
}

TEST_F(RuvoUiFiles, ClearingOldJarsKeepsTheNamedOneOtherFilesAndFolders) {
    // The first two names differ in case alone, so this case needs a file system that keeps them
    // apart.
    temp.write("RUVOUI-1.JAR", "x");
    temp.write("ruvoui-1.jar", "x");
    temp.write("ruvoui-2.jar", "x");
    temp.write("notes.txt", "x");
    // The name fits the pattern, but a folder is not a jar file and has to stay.
    fs::create_directory(temp / "ruvoui-dir.jar");
    auto removed = remove_old_ruvoui_jars(temp.path(), "ruvoui-2.jar");
    // Folder iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string>{"RUVOUI-1.JAR", "ruvoui-1.jar"}));
    EXPECT_EQ(test::names_in(temp.path()), (std::vector<std::string>{"notes.txt", "ruvoui-2.jar", "ruvoui-dir.jar"}));
}

TEST(RuvoUiDecision, TimesParseAsRfc3339InWholeMilliseconds) {
    // Fractions are cut, not rounded: 1.9999 s gives 1999. An offset is taken off the local time,
    // so 01:00 at +01:00 is 0, and midnight at -00:30 is 00:30 UTC. A missing zone, a date alone,
    // month 13, a leap day in 2023 and a point without digits are refused.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {" 1970-01-01t00:00:01.9999z ", 1999},
        {"1970-01-01 01:00:00+01:00", 0},
        {"2025-01-01T11:00:00+01:00", 1735725600000},
        {"2024-02-29T00:00:00-00:30", 1709166600000},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2025-01-01T10:00:00", std::nullopt},
        {"2025-01-01", std::nullopt},
        {"2025-13-01T00:00:00Z", std::nullopt},
        {"2025-01-01T10:00:00.Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, ms] : cases) EXPECT_EQ(parse_rfc3339_ms(text), ms) << text;
}

TEST_F(RuvoUiFiles, TheRefreshReasonComesFromDatesVersionsAndSizes) {
    // The file has 5 bytes, so a requested size of 5 fits and 6 marks the installation as broken.
    const auto target = temp.write("ruvoui-2.0.jar", "12345");
    RuvoUiExternalSpec request{.version = "2.0", .filename = "ruvoui-2.0.jar", .minecraft = "1.21.1"};
    const auto prev_at = [](std::optional<std::string> last, std::optional<std::string> uploaded, std::string version) {
        return std::optional<RuvoUiInstallState>(RuvoUiInstallState{
            .version = std::move(version), .last_updated = std::move(last), .uploaded_at = std::move(uploaded)});
    };
    struct Case {
        const char* name;
        std::optional<RuvoUiInstallState> prev;
        std::optional<std::string> request_time;
        std::optional<std::uint64_t> size;
        std::optional<std::string_view> reason;
    };
    // Where both sides have a date, the dates decide and a differing version is ignored, as the
    // third row shows. Versions count in the rows without dates, and an empty recorded version is
    // no difference. An empty last_updated is still present, so uploaded_at is not consulted.
    const Case cases[] = {
        {"same instant, other spelling", prev_at("2025-01-01T10:00:00Z", {}, "1.0"), "2025-01-01T11:00:00+01:00", 5,
         std::nullopt},
        {"later request", prev_at("2025-01-01T10:00:00Z", {}, "2.0"), "2025-01-02 10:00:00Z", 5, ruvoui_reason_newer},
        {"record later, versions differ", prev_at("2026-01-01T10:00:00Z", {}, "1.0"), "2025-01-01T10:00:00Z", 5,
         std::nullopt},
        {"empty last_updated hides uploaded_at", prev_at("", "2020-01-01T00:00:00Z", "2.0"), "2025-01-01T00:00:00Z",
         5, std::nullopt},
        {"uploaded_at when last_updated is absent", prev_at({}, "2020-01-01T00:00:00Z", "2.0"),
         "2025-01-01T00:00:00Z", 5, ruvoui_reason_newer},
        {"no dates, other version", prev_at({}, {}, "1.0"), {}, 5, ruvoui_reason_version},
        {"no dates, empty version", prev_at({}, {}, ""), {}, 5, std::nullopt},
        {"no record, wrong size", std::nullopt, {}, 6, ruvoui_reason_broken},
        {"size 0 is no size", std::nullopt, {}, 0, std::nullopt},
    };
    // One request serves all rows. Its version stays 2.0 while the time and size are set anew for
    // each row.
    for (const auto& c : cases) {
        request.last_updated = c.request_time;
        request.size = c.size;
        EXPECT_EQ(ruvoui_refresh_reason(c.prev, request, target), c.reason) << c.name;
    }
    // The last row left the request with size 0 and no time, so the reason comes from the file's
    // absence.
    EXPECT_EQ(ruvoui_refresh_reason(std::nullopt, request, temp / "missing.jar"), ruvoui_reason_broken);
    EXPECT_EQ(ruvoui_reason_log_line(ruvoui_reason_version), "RuvoUI-Download nötig: Version hat sich geändert");
    EXPECT_EQ(ruvoui_reason_log_line(ruvoui_reason_broken), "Korrupte RuvoUI-Installation erkannt, installiere neu");
    EXPECT_EQ(ruvoui_reason_log_line(ruvoui_reason_newer), "Neue RuvoUI-Version verfügbar (last_updated)");
}

// The key goes into the record itself, so comparing whole records shows which one was loaded, even
// when it was asked for under another key.
class RuvoUiState : public test::TempDirTest {
protected:
    test::RecordingAppHandle app{temp / "RUVO"};
    fs::path store_file() const { return temp / "RUVO/ruvoui-external-state.json"; }
    static RuvoUiInstallState record(std::string key) {
        return RuvoUiInstallState{.version = "2.0", .filename = "ruvoui.jar", .minecraft = std::move(key), .source = "s"};
    }
};

TEST_F(RuvoUiState, AnOlderMarkerIsCarriedOverOnlyWhenTheCurrentOneIsMissing) {
    const auto folder = temp / "mods";
    const std::string text = write_ruvoui_install_state_pretty(record("1.20.1"));
    temp.write("mods/.ruvo-ruvoui.json", text);
    // The store has no entry yet, so the marker answers. Loading also moves it to the current
    // name, which is why one file remains.
    EXPECT_EQ(load_ruvoui_install_state(&app, folder, "1.21.1"), record("1.20.1")) << "the marker, whatever its key";
    EXPECT_EQ(test::names_in(folder), std::vector<std::string>{".vosmarel-ruvoui.json"});

    // Now the current marker exists, so the older file must stay as it is, unreadable text
    // included.
    temp.write("mods/.ruvo-ruvoui.json", "old");
    ASSERT_TRUE(write_ruvoui_install_state(&app, folder, record("1.21.1")));
    EXPECT_EQ(test::TempDir::read(folder / ".ruvo-ruvoui.json"), "old");
    EXPECT_EQ(test::TempDir::read(folder / ".vosmarel-ruvoui.json"), write_ruvoui_install_state_pretty(record("1.21.1")));
}

TEST_F(RuvoUiState, TheStoreKeepsOtherKeysAndAMalformedOneFallsBackToTheMarker) {
    const auto folder = temp / "mods";
    // The three folders differ but share one store, where each record lands under its game
    // version.
    ASSERT_TRUE(write_ruvoui_install_state(&app, temp / "a", record("1.20.1")));
    ASSERT_TRUE(write_ruvoui_install_state(&app, temp / "b", record("neoforge-1.21.1")));
    ASSERT_TRUE(write_ruvoui_install_state(&app, folder, record("1.21.1")));
    auto store = read_ruvoui_app_store(test::TempDir::read(store_file()));
    ASSERT_TRUE(store);
    EXPECT_EQ(store->by_minecraft.size(), 3U);
    remove_ruvoui_install_state(&app, folder, "1.21.1");
    store = read_ruvoui_app_store(test::TempDir::read(store_file()));
    ASSERT_TRUE(store);
    EXPECT_EQ(store->by_minecraft.size(), 2U);
    EXPECT_FALSE(fs::exists(folder / ".vosmarel-ruvoui.json"));

    // The store cannot be parsed, yet loading must still answer from the folder's marker.
    temp.write("RUVO/ruvoui-external-state.json", "{ not json");
    temp.write("mods/.vosmarel-ruvoui.json", write_ruvoui_install_state_pretty(record("from-marker")));
    EXPECT_EQ(load_ruvoui_install_state(&app, folder, "1.21.1"), record("from-marker"));
    // Rewriting the store here would throw away entries that could not be read, so its text must
    // survive unchanged.
    remove_ruvoui_install_state(&app, temp / "c", "1.20.1");
    EXPECT_EQ(test::TempDir::read(store_file()), "{ not json") << "a malformed store is left alone by a removal";
}

TEST_F(RuvoUiState, ConcurrentInstallsOfManyKeysLoseNoEntry) {
    constexpr int writers = 8;
    // Eight threads with 25 rounds make 200 writes to one store file. If two updates read the same
    // old state, the later one would drop the other's key.
    constexpr int rounds = 25;
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([this, w] {
            for (int r = 0; r < rounds; ++r) {
                auto written = write_ruvoui_install_state(&app, temp / ("mods-" + std::to_string(w)),
                                                          record("key-" + std::to_string(w)));
                EXPECT_TRUE(written) << written.error();
                // This folder has no marker, so the record can come from the shared store alone.
                EXPECT_TRUE(load_ruvoui_install_state(&app, temp / "none", "key-" + std::to_string(w)));
            }
        });
    }
    // The threads use the fixture, so they have to end before the final count and before the
    // fixture goes away.
    for (auto& thread : threads) thread.join();
    auto store = read_ruvoui_app_store(test::TempDir::read(store_file()));
    ASSERT_TRUE(store);
    EXPECT_EQ(store->by_minecraft.size(), static_cast<std::size_t>(writers));
}

TEST_F(RuvoUiState, DownloadsAreVerifiedBySizeThenDigest) {
    const std::string bytes(1000, 'x');
    const auto file = temp.write("download", bytes);
    const auto empty = temp.write("empty", "");
    // 999 is wrong for both files, yet the empty one reports emptiness: that check comes before
    // the size.
    RuvoUiExternalSpec request{.size = 999};
    EXPECT_EQ(ruvoui_test::error_text(verify_ruvoui_download(empty, request, std::nullopt)), "Downloaded RuvoUI file is empty");
    EXPECT_EQ(ruvoui_test::error_text(verify_ruvoui_download(file, request, std::nullopt)),
              "RuvoUI size mismatch: expected 999, got 1000");
    // Size 0 switches the size check off, which brings the missing digest to light.
    request.size = 0;
    EXPECT_EQ(ruvoui_test::error_text(verify_ruvoui_download(file, request, std::nullopt)),
              "RuvoUI download refused: missing SHA256");
    const std::string digest = sha256_of(bytes);
    // Spaces around the requested digest and capitals in the passed one must not cause a mismatch.
    request.sha256 = " " + digest + " ";
    std::string upper = digest;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(verify_ruvoui_download(file, request, upper));
    EXPECT_TRUE(verify_ruvoui_download(file, request, std::nullopt)) << "read from the file";
    EXPECT_EQ(ruvoui_test::error_text(verify_ruvoui_download(file, request, std::string(64, '0'))), "RuvoUI SHA256 mismatch");
    // Size and digest would raise no objection here, so a missing file has to be reported by
    // itself.
    EXPECT_EQ(ruvoui_test::error_text(verify_ruvoui_download(temp / "missing", request, digest)),
              "No such file or directory (os error 2)");
    EXPECT_EQ(utc_now_rfc3339().size(), 20U);
    EXPECT_TRUE(parse_rfc3339_ms(utc_now_rfc3339()));
}

TEST(RuvoUiTimes, NowIsWrittenInUtcWhateverTheZone) {
    for (const char* zone : test::zones_around_utc) {
        // Text written in local time but marked as UTC would be off by the zone's offset and fall
        // outside the window below.
        test::ScopedTimeZone in_zone(zone);
        const auto ms_now = [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
        };
        // The text has whole seconds only.
        const auto before = ms_now() / 1000 * 1000;
        // At 5700 ms the text says second 5 and parses to 5000, which is why the lower bound is
        // cut to whole seconds too.
        const auto written = parse_rfc3339_ms(utc_now_rfc3339());
        const auto after = ms_now();
        ASSERT_TRUE(written) << zone;
        EXPECT_GE(*written, before) << zone;
        EXPECT_LE(*written, after) << zone;
    }
}

}  // namespace
}  // namespace ruvo::mods
