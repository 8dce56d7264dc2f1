// Backups of a real server folder, checked with unzip, zipinfo and sha256sum.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>
#include <sstream>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "backup_fixture.hpp"
#include "server/worlds/backup_archive.hpp"
#include "server/worlds/backup_list.hpp"
#include "server/worlds/backup_paths.hpp"
#include "support/time_zone.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace {

namespace fs = std::filesystem;
using server::Backup;
using server::Manifest;

class BackupArchiveTest : public ServerFolderTest {
protected:
    Manifest manifest_of(const Backup& backup) const {
        return *server::read_backup_manifest(TempDir::read(backups() / (backup.id + ".json")));
    }
    std::vector<std::string> backup_folder_names() const {
        // A backups folder that does not exist counts as empty, so the check for leftovers holds
        // whether or not a refused backup got as far as making one.
        return fs::exists(backups()) ? names_in(backups()) : std::vector<std::string>{};
    }
};

TEST_F(BackupArchiveTest, ArchiveAndManifestAgreeWithUnzipAndSha256sum) {
    write("server.properties", "level-name=world\n");
    write("world/level.dat", std::string(70000, 'x') + "tail");  // more than one read chunk
    write("world/region/r.0.0.mca", "region");
    write("world/logs/kept.txt", "a world's own logs folder is data");
    // Expected to be missing from the archive: it is the file Minecraft locks while a world is
    // open, not part of the world's data.
    write("world/session.lock", "lock");
    write(".fabric/remapped.jar", "dot folders are kept");
    write("Z.txt", "upper case sorts first");
    write("a.txt", "");
    // Skipped at the top of the server folder; world/logs/kept.txt above has the same folder name
    // deeper down and is kept.
    write("logs/latest.log", "skipped");
    write("crash-reports/crash.txt", "skipped");
    write(".ruvo-stage-abc/x", "skipped");
    write(".ruvo-", "skipped too");
    fs::create_directories(server / "empty-folder");
    // A pipe is neither file nor folder and has to be passed over by its type; opening one to read
    // would block until something opened it to write.
    ASSERT_EQ(::mkfifo((server / "pipe").c_str(), 0644), 0);

    const std::string label(100, 'L');
    auto backup = server::backup_server(server, label);
    ASSERT_TRUE(backup) << backup.error();

    const fs::path archive = backups() / (backup->id + ".zip");
    EXPECT_EQ(run_tool({"unzip", "-t", "-q", archive.string()}).exit_code, 0);
    EXPECT_EQ(run_tool_ok({"python3", "-c", "import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).testzip())",
                           archive.string()}),
              "None\n");
    // Plain byte order: "." is 0x2E, "Z" is 0x5A and "a" is 0x61. The fixture supplies
    // ruvo-server.json; the empty folder and the pipe leave no entry.
    const std::vector<std::string> expected_order = {".fabric/remapped.jar", "Z.txt", "a.txt", "ruvo-server.json",
                                                     "server.properties", "world/level.dat", "world/logs/kept.txt",
                                                     "world/region/r.0.0.mca"};
    std::vector<std::string> listed;
    std::istringstream names(run_tool_ok({"zipinfo", "-1", archive.string()}));
    for (std::string line; std::getline(names, line);) listed.push_back(line);
    EXPECT_EQ(listed, expected_order);

    const Manifest manifest = manifest_of(*backup);
    EXPECT_EQ(manifest.version, 1);
    EXPECT_EQ(manifest.server_id, "local");
    EXPECT_EQ(manifest.backup, *backup);
    ASSERT_EQ(manifest.entries.size(), expected_order.size());
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < manifest.entries.size(); ++i) {
        const auto& entry = manifest.entries[i];
        EXPECT_EQ(entry.path, expected_order[i]);
        // sha256sum prints 64 hex digits before the file name. It reads the file in the server
        // folder, so this compares the manifest with the source rather than with the archive.
        const std::string tool = run_tool_ok({"sha256sum", (server / entry.path).string()});
        EXPECT_EQ(entry.hash, tool.substr(0, 64)) << entry.path;
        EXPECT_EQ(entry.bytes, fs::file_size(server / entry.path)) << entry.path;
        total += entry.bytes;
    }
    EXPECT_EQ(backup->bytes, total);
    EXPECT_EQ(backup->files, expected_order.size());
    EXPECT_EQ(backup->label, std::string(80, 'L'));
    EXPECT_EQ(backup->version, "1.21.4");
    EXPECT_EQ(backup->engine, "paper");
    EXPECT_TRUE(std::regex_match(backup->id, std::regex("b-[0-9a-f]{32}")));
    // The fraction may be absent or have three, six or nine digits, and the zone is written
    // +00:00, not Z.
    EXPECT_TRUE(std::regex_match(backup->created,
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)")));
    EXPECT_EQ(backup_folder_names(), (std::vector<std::string>{backup->id + ".json", backup->id + ".zip"}));
}

TEST_F(BackupArchiveTest, LabelsAreCutByCharactersNotBytes) {
    std::string label;
    for (int i = 0; i < 90; ++i) label += "é";
    auto backup = server::backup_server(server, label);
    ASSERT_TRUE(backup) << backup.error();
    // The letter takes two bytes in UTF-8, so 90 of them are 180 bytes. Cut to 80 characters they
    // are 160 bytes, while a cut at 80 bytes would leave 40 letters.
    EXPECT_EQ(backup->label.size(), 160U);
}

TEST_F(BackupArchiveTest, TwoBackupsInOneSecondBothRemainAndListNewestFirst) {
    // There is no pause between the two, so they normally share a second; the ids must still
    // differ, and the order has to come from something finer than whole seconds.
    auto first = server::backup_server(server, "first");
    auto second = server::backup_server(server, "second");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->id, second->id);
    auto listed = server::list_backups(server);
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 2U);
    EXPECT_EQ((*listed)[0].label, "second");
    EXPECT_EQ((*listed)[1].label, "first");
}

// "YYYY-MM-DDTHH:MM:SS" of a UTC instant, by the calendar alone.
std::string utc_seconds_text(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // The namespace is spelled out because the variable being declared already hides chrono's
    // seconds in its own initializer. For 86465 s after the epoch, day is 1970-01-02 and the 65 s
    // left over give 00:01:05.
    const auto seconds = floor<std::chrono::seconds>(time);
    const auto day = floor<days>(seconds);
    const year_month_day date{day};
    const hh_mm_ss clock{seconds - day};
    // Fixed widths with leading zeros make the order of the texts the order of the instants, which
    // the comparison of created with before and after needs.
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                       static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                       clock.minutes().count(), clock.seconds().count());
}

TEST_F(BackupArchiveTest, CreatedIsTheUtcTimeOfTheBackupWhateverTheZone) {
    for (const char* zone : zones_around_utc) {
        ScopedTimeZone in_zone(zone);
        const auto before = std::chrono::system_clock::now();
        auto backup = server::backup_server(server, zone);
        const auto after = std::chrono::system_clock::now();
        ASSERT_TRUE(backup) << backup.error();
        // The first 19 characters are the date and time down to the second. The fraction is
        // dropped on both sides, so a backup made within the same second as before still compares
        // as equal.
        const std::string seconds = backup->created.substr(0, 19);
        EXPECT_GE(seconds, utc_seconds_text(before)) << zone << ": " << backup->created;
        EXPECT_LE(seconds, utc_seconds_text(after)) << zone << ": " << backup->created;
        EXPECT_TRUE(backup->created.ends_with("+00:00")) << backup->created;
    }
}

struct RefusedTree {
    const char* name;
    void (*make)(const ServerFolderTest&, const fs::path& server);
    const char* text;
};

// deep_path(3) is "d/d/d". The depth limit counts the file's name as a component too, so
// deep_path(48) + "/f" has 49 and is refused, while deep_path(47) + "/f" has 48 and passes.
std::string deep_path(int components) {
    std::string path = "d";
    for (int i = 1; i < components; ++i) path += "/d";
    return path;
}

class BackupRefusalTest : public BackupArchiveTest, public ::testing::WithParamInterface<RefusedTree> {};

TEST_P(BackupRefusalTest, WholeBackupFailsAndLeavesNothing) {
    write("world/level.dat", "level");
    GetParam().make(*this, server);
    const auto before = backup_tree_digest(servers);
    auto backup = server::backup_server(server, "x");
    ASSERT_FALSE(backup);
    EXPECT_EQ(backup.error(), GetParam().text);
    EXPECT_EQ(backup_folder_names(), std::vector<std::string>{});
    EXPECT_EQ(backup_tree_digest(servers), before);
}

// Names Windows cannot hold, such as CON.txt, a trailing dot or a colon, are refused here as well.
// A link is refused for being one, whether its target exists or not.
const RefusedTree refused_trees[] = {
    {"device_name", [](const ServerFolderTest& t, const fs::path&) { t.write("world/CON.txt", "x"); },
     "Invalid server file or folder name."},
    {"trailing_dot", [](const ServerFolderTest& t, const fs::path&) { t.write("world/name.", "x"); },
     "Invalid server file or folder name."},
    {"colon", [](const ServerFolderTest& t, const fs::path&) { t.write("a:b", "x"); },
     "Invalid server file or folder name."},
    {"not_utf8", [](const ServerFolderTest& t, const fs::path&) { t.write("world/\xff.dat", "x"); },
     "Invalid server file or folder name."},
    {"backslash_in_a_name", [](const ServerFolderTest& t, const fs::path&) { t.write("world/a\\b.dat", "x"); },
     "Invalid backup path."},
    {"dots_only", [](const ServerFolderTest& t, const fs::path&) { t.write("world/...", "x"); },
     "Invalid server file or folder name."},
    {"link_to_folder",
     [](const ServerFolderTest&, const fs::path& server) { fs::create_directory_symlink("/tmp", server / "world/l"); },
     "Backups cannot contain links or junctions."},
    {"dangling_link",
     [](const ServerFolderTest&, const fs::path& server) { fs::create_symlink(server / "gone", server / "plugins"); },
     "Backups cannot contain links or junctions."},
    {"file_49_deep", [](const ServerFolderTest& t, const fs::path&) { t.write(deep_path(48) + "/f", "x"); },
     "Backup directory is too deep."},
    {"folder_49_deep",
     [](const ServerFolderTest&, const fs::path& server) { fs::create_directories(server / deep_path(49)); },
     "Backup directory is too deep."},
    {"over_8_gib",
     [](const ServerFolderTest& t, const fs::path& server) {
         // Made empty and then stretched, so no data has to be written. The sizes of the two other
         // files are taken off, which puts the total one byte above 8 GiB. big.bin is itself over
         // 4 GiB, so the expected text also shows that the total is checked before the single
         // entry.
         t.write("world/big.bin", "");
         fs::resize_file(server / "world/big.bin", 8589934592ULL + 1 - fs::file_size(server / "ruvo-server.json") -
                                                       fs::file_size(server / "world/level.dat"));
     },
     "Backup exceeds 8 GB. Export large worlds separately."},
    {"one_file_over_4_gib",
     [](const ServerFolderTest& t, const fs::path& server) {
         t.write("world/huge.bin", "");
         // 2^32 bytes, one more than a 32-bit size field can hold. The total stays under 8 GiB, so
         // it is the entry that is refused.
         fs::resize_file(server / "world/huge.bin", 4294967296ULL);
     },
     "Entry world/huge.bin is too large for a zip entry without ZIP64 (4 GiB or more)"},
};

INSTANTIATE_TEST_SUITE_P(Trees, BackupRefusalTest, ::testing::ValuesIn(refused_trees),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(BackupArchiveTest, FortyEightComponentsAndExactlyEightGibPass) {
    write(deep_path(47) + "/f", "deep");
    write("world/big.bin", "");
    // The 4 is the length of "deep", which brings the sum to exactly 8 GiB. The walk and the sum
    // are called alone, because the archive would refuse a single file this large.
    fs::resize_file(server / "world/big.bin", 8589934592ULL - fs::file_size(server / "ruvo-server.json") - 4);
    std::vector<server::BackupFile> files;
    ASSERT_TRUE(server::collect_backup_files(server, server, files));
    auto total = server::sort_and_total(files);
    ASSERT_TRUE(total) << total.error();
    EXPECT_EQ(*total, 8589934592ULL);
}

TEST_F(BackupArchiveTest, SumsThatOverflowAreRefused) {
    // The sum would wrap round to 0 and slip under the 8 GB limit, so the addition itself has to
    // be checked. The files need not exist, as sort_and_total works on the list.
    std::vector<server::BackupFile> files = {{"a", UINT64_MAX}, {"b", 1}};
    EXPECT_EQ(server::sort_and_total(files).error(), "Backup size overflow.");
}

TEST_F(BackupArchiveTest, HundredThousandFilesPassAndOneMoreIsRefused) {
    for (int folder = 0; folder < 100; ++folder) {
        const fs::path dir = server / "world" / fmt::format("f{}", folder);
        fs::create_directories(dir);
        const int count = folder == 0 ? 999 : 1000;  // ruvo-server.json is the 100,000th
        for (int i = 0; i < count; ++i) {
            const int fd = ::open((dir / fmt::format("{}", i)).c_str(), O_CREAT | O_WRONLY, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
        }
    }
    std::vector<server::BackupFile> files;
    ASSERT_TRUE(server::collect_backup_files(server, server, files));
    EXPECT_EQ(files.size(), 100000U);
    write("one-more", "");
    files.clear();
    EXPECT_EQ(server::collect_backup_files(server, server, files).error(), "Backup contains too many files.");
}

TEST_F(BackupArchiveTest, FileThatChangedAfterTheWalkFailsTheArchive) {
    write("world/level.dat", "12345");
    ASSERT_TRUE(fs::create_directories(backups()));
    // The file has 5 bytes: a recorded 4 stands for one that grew after the walk, a recorded 6 for
    // one that shrank. A fresh id in each round gives the archive a path of its own.
    for (const std::uint64_t recorded : {4ULL, 6ULL}) {
        const std::string id = server::new_backup_id();
        const server::ArchiveTarget target{backups() / (id + ".partial"), backups() / (id + ".zip"), backups(), "local"};
        auto written = server::write_backup_archive({{"world/level.dat", recorded}}, server, target, Backup{.id = id});
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), "Server files changed during backup.") << recorded;
        EXPECT_FALSE(fs::exists(target.archive));
    }
}

TEST_F(BackupArchiveTest, FileDeletedAfterTheWalkGivesTheSystemsText) {
    ASSERT_TRUE(fs::create_directories(backups()));
    const std::string id = server::new_backup_id();
    const server::ArchiveTarget target{backups() / (id + ".partial"), backups() / (id + ".zip"), backups(), "local"};
    // 3 bytes are recorded for a file that was never there, which looks the same as one deleted
    // after the walk. Opening it gives ENOENT, error 2, and that text comes back instead of the
    // one for changed files.
    auto written = server::write_backup_archive({{"world/gone.dat", 3}}, server, target, Backup{.id = id});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "No such file or directory (os error 2)");
}

TEST_F(BackupArchiveTest, ConfigurationAndServerIdProblemsComeFirst) {
    fs::remove(server / "ruvo-server.json");
    EXPECT_EQ(server::backup_server(server, "x").error(), "Server configuration is missing.");
    // An id that climbs out of the folder. No text is compared, just that the backup is refused
    // and that nothing appears at servers/elsewhere.
    write_config("../elsewhere");
    EXPECT_FALSE(server::backup_server(server, "x"));
    EXPECT_FALSE(fs::exists(servers / "elsewhere"));
    // Valid again, so the next refusal comes from the linked backups folder; following that link
    // would have put the archive outside the servers folder.
    write_config("local");
    fs::create_directories(temp / "outside");
    fs::create_directory_symlink(temp / "outside", servers / "backups");
    EXPECT_EQ(server::backup_server(server, "x").error(), "Linked server files or folders are not supported.");
    EXPECT_TRUE(fs::is_empty(temp / "outside"));
}

TEST(BackupPath, ChecksEveryPieceAndAllowsLeadingDots) {
    TempDir temp;
    fs::create_directories(temp / "root/world");
    // This link lies below the root, while root-link stands for the root itself; the two are
    // refused with different texts.
    fs::create_directory_symlink(temp.path(), temp / "root/linked");
    fs::create_directory_symlink(temp / "root", temp / "root-link");
    // The empty path, a backslash and the pieces . and .. are invalid as paths. A slash at the
    // start, doubled or at the end leaves an empty piece, which is refused as a name.
    struct Case {
        const char* relative;
        const char* error;  // nullptr: joined
    } cases[] = {
        {".fabric/mods.json", nullptr},
        {"world/..x", nullptr},
        {"", "Invalid backup path."},
        {"a\\b", "Invalid backup path."},
        {"world/./x", "Invalid backup path."},
        {"world/../x", "Invalid backup path."},
        {"/abs", "Invalid server file or folder name."},
        {"world//x", "Invalid server file or folder name."},
        {"world/", "Invalid server file or folder name."},
        {"world/nul.txt", "Invalid server file or folder name."},
        {"linked/x", "Backups cannot contain linked paths."},
    };
    for (const auto& c : cases) {
        auto joined = server::backup_path(temp / "root", c.relative);
        if (c.error == nullptr) {
            ASSERT_TRUE(joined) << c.relative << ": " << joined.error();
            EXPECT_EQ(*joined, temp / "root" / c.relative);
        } else {
            ASSERT_FALSE(joined) << c.relative;
            EXPECT_EQ(joined.error(), c.error) << c.relative;
        }
    }
    EXPECT_EQ(server::backup_path(temp / "root", std::string(1025, 'a')).error(), "Invalid backup path.");
    EXPECT_EQ(server::backup_path(temp / "root-link", "world").error(), "Invalid backup path.");
}

}  // namespace
}  // namespace ruvo::test
