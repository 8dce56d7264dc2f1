// A warm launch: the stages [1/7] to [6/7] again over files already in place and stamped. It
// reads no library, client jar or asset byte (watched with strace in a child run of this test
// program), yet any change to a file, however hidden, makes it be hashed again.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/digest.hpp"
#include "game_file_stages_fixture.hpp"
#include "hidden_change.hpp"
#include "launch/file_stamps.hpp"
#include "launch/manifest_copy.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::launch {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::GameFileStagesTest;
using testing::Launch;

constexpr const char* trace_child_variable = "RUVO_WARM_TRACE_CHILD";
constexpr std::string_view trace_marker = "warm-launch-begins";
constexpr std::string_view trace_end_marker = "warm-launch-ends";
const std::string brigadier = "com.mojang:brigadier:1.1.8";

bool has_line(const std::vector<std::string>& lines, std::string_view line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class WarmLaunchTest : public GameFileStagesTest {
protected:
    // A launch for which every file on disk counts as settled, so that it may be stamped.
    Launch settled_launch() {
        auto run = launch();
        run.context.stamps_settled_before = FileStamps::Clock::now() + 1h;
        return run;
    }
    // The first launch downloads; the second hashes what it downloaded and stamps it.
    void download_and_stamp() {
        ASSERT_EQ(settled_launch().run(), Result<void>{});
        ASSERT_EQ(settled_launch().run(), Result<void>{});
        mojang.clear_journal();
    }
    fs::path library_file(std::string_view name) const {
        const auto record = mojang.version_record("1.20.1");
        for (const auto& library : record["libraries"]) {
            if (library["name"] == name) return app_data() / "libraries" / library["downloads"]["artifact"]["path"].get<std::string>();
        }
        ADD_FAILURE() << "no library " << name;
        return {};
    }
    fs::path store() const { return app_data() / "game/ruvo" / file_stamps_name; }
};

// Run only as the traced child of the test below: the warm launch comes after the marker.
TEST_F(WarmLaunchTest, TracedChild) {
    if (std::getenv(trace_child_variable) == nullptr) GTEST_SKIP() << "run by WarmLaunchTraceTest";
    download_and_stamp();
    const fs::path marker = app_data() / trace_marker;
    ::close(::open(marker.c_str(), O_RDONLY | O_CLOEXEC));  // fails, but the trace shows where the warm run starts
    auto warm = settled_launch();
    ASSERT_EQ(warm.run(), Result<void>{});
    const fs::path end_marker = app_data() / trace_end_marker;
    ::close(::open(end_marker.c_str(), O_RDONLY | O_CLOEXEC));
    EXPECT_TRUE(has_line(warm.log, "  [OK] JAR " + brigadier));
    EXPECT_TRUE(has_line(warm.log, "  All assets cached"));
    EXPECT_EQ(mojang.request_paths(), std::vector<std::string>{test::FakeMojangServices::manifest_path()});
}

// The lines of an strace log between the markers, and the first marker's folder.
std::pair<std::vector<std::string>, fs::path> lines_after_marker(const fs::path& log) {
    std::istringstream in(test::TempDir::read(log));
    std::vector<std::string> after;
    fs::path folder;
    for (std::string line; std::getline(in, line);) {
        if (!folder.empty()) {
            if (line.find(trace_end_marker) != std::string::npos) break;
            after.push_back(line);
            continue;
        }
        const auto at = line.find(trace_marker);
        if (at == std::string::npos) continue;
        const auto quote = line.rfind('"', at);
        folder = fs::path(line.substr(quote + 1, at - quote - 1)).parent_path();
        if (folder.empty()) folder = "/";
    }
    return {after, folder};
}

TEST(WarmLaunchTraceTest, AWarmLaunchReadsNoLibraryClientJarOrAssetByte) {
    if (test::run_tool({"strace", "-qq", "-o", "/dev/null", "true"}).exit_code != 0) GTEST_SKIP() << "strace cannot run here";
    test::TempDir temp;
    const fs::path log = temp / "trace.log";
    const auto self = fs::read_symlink("/proc/self/exe");
    const auto child = test::run_tool({"env", std::string(trace_child_variable) + "=1", "strace", "-f", "-qq", "-y",
                                       "-e", "trace=openat,read", "-o", log.string(), self.string(),
                                       "--gtest_filter=WarmLaunchTest.TracedChild"});
    ASSERT_EQ(child.exit_code, 0) << child.output;
    const auto [after, app_data] = lines_after_marker(log);
    ASSERT_FALSE(app_data.empty()) << "no marker in the trace";
    // The trace goes on after the marker: the version record is still read.
    const std::string record = (app_data / "versions/1.20.1/1.20.1.json").string();
    EXPECT_TRUE(std::ranges::any_of(after, [&](const std::string& l) { return l.find(record) != std::string::npos; }));
    // A folder may be opened (the objects folder is, for its fstatat calls); a file may not.
    const auto reads_a_file = [](const std::string& line) {
        return line.find(" read(") != std::string::npos ||
               (line.find(" openat(") != std::string::npos && line.find("O_DIRECTORY") == std::string::npos);
    };
    for (const fs::path& watched : {app_data / "libraries/", app_data / "versions/1.20.1/1.20.1.jar", app_data / "assets/"}) {
        for (const auto& line : after) {
            EXPECT_FALSE(reads_a_file(line) && line.find(watched.string()) != std::string::npos) << line;
        }
    }
}

TEST_F(WarmLaunchTest, AByteChangedUnderARestoredMtimeIsHashedAgainAndTheFileReplaced) {
    download_and_stamp();
    const fs::path jar = library_file(brigadier);
    const std::string served = test::TempDir::read(jar);
    testing::change_byte_keeping_mtime(jar, 0, static_cast<char>(served[0] ^ 1));

    auto run = settled_launch();
    ASSERT_EQ(run.run(), Result<void>{});
    EXPECT_TRUE(has_line(run.log, "  [DL] JAR " + brigadier));
    EXPECT_EQ(test::TempDir::read(jar), served);
    const auto served_at = test::FakeMojangServices::library_path(fs::relative(jar, app_data() / "libraries").string());
    EXPECT_EQ(mojang.count(served_at), 1U);
}

TEST_F(WarmLaunchTest, ADamagedStoreIsIgnoredAndRebuilt) {
    download_and_stamp();
    for (const std::string damage : {"not a store at all", "ruvo-file-stamps 1\nf 1 2 3 4 5 6 /cut"}) {
        SCOPED_TRACE(damage);
        temp.write("appdata/game/ruvo/" + std::string(file_stamps_name), damage);
        auto run = settled_launch();
        ASSERT_EQ(run.run(), Result<void>{});
        EXPECT_TRUE(has_line(run.log, "  [OK] JAR " + brigadier));
        EXPECT_EQ(std::count(run.log.begin(), run.log.end(), "  Status: cache OK"), 2);
        const std::string rebuilt = test::TempDir::read(store());
        EXPECT_TRUE(rebuilt.starts_with("ruvo-file-stamps 1\n"));
        EXPECT_NE(rebuilt.find((app_data() / "versions/1.20.1/1.20.1.jar").string()), std::string::npos);
    }
    EXPECT_EQ(mojang.request_paths().size(), 2U);  // the manifest, once per launch
}

TEST_F(WarmLaunchTest, ANativeFileChangedOrRemovedIsExtractedAgain) {
    download_and_stamp();
    const fs::path native = app_data() / "natives/1.20.1/liblwjgl.so";
    const std::string extracted = test::TempDir::read(native);
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    for (const Case& c : {Case{"removed", [&] { fs::remove(native); }},
                          Case{"overwritten", [&] { temp.write("appdata/natives/1.20.1/liblwjgl.so", "not elf"); }}}) {
        SCOPED_TRACE(c.what);
        c.change();
        ASSERT_EQ(settled_launch().run(), Result<void>{});
        EXPECT_EQ(test::TempDir::read(native), extracted);
    }
}

TEST_F(WarmLaunchTest, TheAssetObjectsCopyFollowsTheIndex) {
    download_and_stamp();
    const fs::path copy = app_data() / "game/ruvo/asset_objects/5.txt";
    ASSERT_TRUE(fs::exists(copy));
    // A damaged copy: the index is parsed again.
    temp.write("appdata/game/ruvo/asset_objects/5.txt", "ruvo-asset-objects 1 garbage\n");
    auto damaged = settled_launch();
    ASSERT_EQ(damaged.run(), Result<void>{});
    EXPECT_TRUE(has_line(damaged.log, "  Total assets: 50"));
    EXPECT_TRUE(has_line(damaged.log, "  Present: 50"));
    // A new index upstream: fetched, parsed, and its new object fetched.
    const std::string added = core::digest_hex("added", "sha1").value();
    mojang.publish(test::FakeMojangServices::asset_object_path(added), "added");
    mojang.edit_asset_index("1.20.1", [&](nlohmann::ordered_json& index) {
        index["objects"]["minecraft/added.bin"] = {{"hash", added}, {"size", 5}};
    });
    auto changed = settled_launch();
    ASSERT_EQ(changed.run(), Result<void>{});
    EXPECT_TRUE(has_line(changed.log, "  Total assets: 51"));
    EXPECT_TRUE(has_line(changed.log, "  Missing: 1"));
}

TEST_F(WarmLaunchTest, TheManifestCopyFollowsTheManifest) {
    download_and_stamp();
    const fs::path copy = app_data() / "game/ruvo" / manifest_copy_name;
    const std::string made = test::TempDir::read(copy);
    ASSERT_TRUE(made.starts_with("ruvo-version-manifest 2 ")) << made.substr(0, 80);
    const auto record_requests = [&] {
        const auto paths = mojang.request_paths();
        return std::ranges::count_if(paths, [](const std::string& path) { return path.ends_with("/1.20.1.json"); });
    };

    // The same manifest: the record stays, the copy too.
    auto warm = settled_launch();
    ASSERT_EQ(warm.run(), Result<void>{});
    EXPECT_TRUE(has_line(warm.log, "  Status: cached"));
    EXPECT_EQ(test::TempDir::read(copy), made);

    // A record changed upstream changes the manifest: its new digest is read and the record fetched.
    mojang.edit_version("1.20.1", [](nlohmann::ordered_json& record) { record["ruvoEdited"] = true; });
    auto changed = settled_launch();
    ASSERT_EQ(changed.run(), Result<void>{});
    EXPECT_FALSE(has_line(changed.log, "  Status: cached"));
    EXPECT_EQ(record_requests(), 1);
    const std::string renewed = test::TempDir::read(copy);
    EXPECT_NE(renewed, made);

    // A copy cut short is not used, and is made again.
    temp.write("appdata/game/ruvo/" + std::string(manifest_copy_name), renewed.substr(0, renewed.size() / 2));
    auto cut = settled_launch();
    ASSERT_EQ(cut.run(), Result<void>{});
    EXPECT_TRUE(has_line(cut.log, "  Status: cached"));
    EXPECT_EQ(test::TempDir::read(copy), renewed);
}

}  // namespace
}  // namespace ruvo::launch
