// Restores of real backups, and of backups whose archive or manifest was tampered with.

#include <functional>

#include <gtest/gtest.h>

#include "backup_fixture.hpp"
#include "core/zip/archive.hpp"
#include "server/worlds/backup_archive.hpp"
#include "server/worlds/backup_list.hpp"
#include "server/worlds/restore_backup.hpp"
#include "server/worlds/restore_unpack.hpp"
#include "server/state/operation_guard.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace {

namespace fs = std::filesystem;

// Matches names directly in the folder, not below it. The tests use it to find what a restore left
// beside the server folder.
std::vector<std::string> names_starting(const fs::path& folder, std::string_view prefix) {
    std::vector<std::string> found;
    for (const auto& name : names_in(folder))
        if (name.starts_with(prefix)) found.push_back(name);
    return found;
}

// Lays out a small server with a world and with files that a backup may skip. The helpers are
// public because the tampering cases, which are free functions and lambdas, call them from outside
// the class.
class RestoreTest : public ServerFolderTest {
public:
    RestoreTest() {
        write("server.properties", "level-name=world\n");
        write("world/level.dat", std::string(100000, 'w'));
        write("world/region/r.0.0.mca", "region data");
        write("world/session.lock", "lock");
        write("logs/latest.log", "log");
        write(".fabric/cache", "dot");
    }

    server::Backup make_backup() {
        // Calls the backup directly, without a server state. The test of the file guard goes
        // through create_backup instead.
        auto backup = server::backup_server(server, "manual");
        EXPECT_TRUE(backup) << backup.error();
        return *backup;
    }
    // A backup is a pair of files that share its id: the archive and, below, the manifest.
    fs::path archive_of(const server::Backup& backup) const { return backups() / (backup.id + ".zip"); }
    fs::path manifest_path(const server::Backup& backup) const { return backups() / (backup.id + ".json"); }

    // The archive's members as stored entries with honest check values.
    std::vector<RawEntry> members(const server::Backup& backup) const {
        auto archive = core::zip::Archive::open(archive_of(backup));
        std::vector<RawEntry> out;
        for (const auto& entry : archive->entries()) {
            std::string content = *archive->read(entry);
            // Size and CRC are computed from the unpacked content, so an untouched entry passes
            // the reader's checks and a case breaks just what it changes.
            out.push_back({.name = entry.name, .data = content, .crc32 = crc32_of(content), .size = content.size()});
        }
        return out;
    }
    void rewrite_archive(const server::Backup& backup, const std::vector<RawEntry>& entries) const {
        // The new archive takes the same path, so the manifest still belongs to it. TempDir::write
        // gets the path relative to the temporary folder.
        fs::remove(archive_of(backup));
        temp.write(archive_of(backup).lexically_relative(temp.path()).string(), raw_zip(entries));
    }
    void edit_manifest(const server::Backup& backup, const std::function<void(server::Manifest&)>& edit) const {
        // Goes through the real reader and writer, so the edited manifest is still well formed and
        // the refusal comes from its content.
        auto manifest = *server::read_backup_manifest(TempDir::read(manifest_path(backup)));
        edit(manifest);
        ASSERT_TRUE(server::write_backup_manifest(manifest_path(backup), manifest));
    }
};

TEST_F(RestoreTest, RestoreGivesTheTreeAsItWasBackedUpLessTheSkippedItems) {
    const auto at_backup = backup_tree_digest(server);
    const auto backup = make_backup();
    // One file changed, two added and one removed: the restore has to undo each kind.
    write("world/level.dat", "changed since");
    write("world/new-chunk.mca", "new");
    write("crash-reports/c.txt", "crash");
    fs::remove(server / "world/region/r.0.0.mca");
    // Taken after the changes, because the folder set aside has to match the state just before the
    // restore.
    const auto before_restore = backup_tree_digest(server);

    auto restored = server::restore_backup_claimed(server, backup.id);
    ASSERT_TRUE(restored) << restored.error();

    // What the backup skips cannot come back, so the expected tree is the one at the backup time
    // without those items.
    EXPECT_EQ(backup_tree_digest(server), without_skipped(at_backup));
    const auto previous = names_starting(servers, "before-restore-");
    ASSERT_EQ(previous.size(), 1U);
    // The replaced server is kept whole in a sibling folder, including the items a backup leaves
    // out.
    EXPECT_EQ(backup_tree_digest(servers / previous[0]), before_restore);
    EXPECT_EQ(names_starting(servers, "restore-"), std::vector<std::string>{});  // no stage, no journal

    auto listed = server::list_backups(server);
    ASSERT_TRUE(listed);
    // The restore made a backup of its own first. It is the newer one and is listed ahead of the
    // one restored.
    ASSERT_EQ(listed->size(), 2U);
    EXPECT_EQ((*listed)[0].label, "Before restore");
    EXPECT_EQ((*listed)[1].id, backup.id);
}

struct Tampering {
    // Becomes part of the test's name, where gtest accepts letters, digits and underscores.
    const char* name;
    std::function<void(RestoreTest&, const server::Backup&)> apply;
    const char* text;  // nullptr: the archive reader's own text
};

class RestoreRefusalTest : public RestoreTest, public ::testing::WithParamInterface<Tampering> {};

TEST_P(RestoreRefusalTest, ServerFolderStaysAsItWas) {
    const auto backup = make_backup();
    GetParam().apply(*this, backup);
    // Taken after the tampering and over the parent of the server folder, so the tampering does
    // not count as a change but anything the restore adds beside the server does.
    const auto before = backup_tree_digest(servers);

    auto restored = server::restore_backup_claimed(server, backup.id);
    ASSERT_FALSE(restored);
    // Where the reader's own text is not fixed here, the test just makes sure that the refusal did
    // not come from the later checksum comparison.
    if (GetParam().text) EXPECT_EQ(restored.error(), GetParam().text);
    else EXPECT_NE(restored.error(), server::checksum_mismatch_restore_text);
    EXPECT_EQ(backup_tree_digest(servers), before);
    EXPECT_EQ(names_starting(servers, "restore-"), std::vector<std::string>{});
    EXPECT_EQ(names_starting(servers, "before-restore-"), std::vector<std::string>{});
}

// Changes one member without changing its size. The flag decides which check meets the change:
// with a stale CRC the archive reader refuses it, with a corrected one it is left to the checksum
// in the manifest.
void change_member(RestoreTest& t, const server::Backup& backup, std::string_view name, bool fix_crc) {
    auto entries = t.members(backup);
    for (auto& entry : entries) {
        if (entry.name != name) continue;
        // Flips one bit of the first byte: 'w' is 0x77 and becomes 0x57, 'W'.
        entry.data[0] = static_cast<char>(entry.data[0] ^ 0x20);
        if (fix_crc) entry.crc32 = crc32_of(entry.data);
    }
    t.rewrite_archive(backup, entries);
}

const Tampering tamperings[] = {
    {"lost_entry",
     [](RestoreTest& t, const server::Backup& b) {
         auto entries = t.members(b);
         // The manifest now lists one file more than the archive holds.
         entries.pop_back();
         t.rewrite_archive(b, entries);
     },
     "Backup inventory mismatch."},
    {"renamed_entry",
     [](RestoreTest& t, const server::Backup& b) {
         auto entries = t.members(b);
         // The number of entries still agrees, so this gets past the inventory count and fails
         // when the listed file is looked up.
         entries.back().name = "world/other.mca";
         t.rewrite_archive(b, entries);
     },
     "Missing backup file."},
    {"same_size_change_crc_fixed",
     [](RestoreTest& t, const server::Backup& b) { change_member(t, b, "world/level.dat", true); },
     "Backup checksum mismatch. Current server is unchanged."},
    {"same_size_change_crc_stale",
     [](RestoreTest& t, const server::Backup& b) { change_member(t, b, "world/level.dat", false); }, nullptr},
    {"case_twins",
     [](RestoreTest& t, const server::Backup& b) {
         auto entries = t.members(b);
         entries.push_back(entries.back());
         entries.back().name = "WORLD/region/r.0.0.mca";
         t.rewrite_archive(b, entries);
         t.edit_manifest(b, [](server::Manifest& m) {
             // The manifest gets the twin as well. With the archive alone changed, the inventory
             // would differ and the duplicate would not be reached.
             m.entries.push_back(m.entries.back());
             m.entries.back().path = "WORLD/region/r.0.0.mca";
         });
     },
     "Duplicate backup path."},
    {"symlink_member",
     [](RestoreTest& t, const server::Backup& b) {
         auto entries = t.members(b);
         // The upper 16 bits of the external attributes hold the Unix mode: 0120000 marks a
         // symbolic link and 0777 are its permissions.
         entries.back().external_attributes = 0120777U << 16;
         t.rewrite_archive(b, entries);
     },
     "Invalid backup file."},
    {"size_differs",
     [](RestoreTest& t, const server::Backup& b) {
         t.edit_manifest(b, [](server::Manifest& m) { m.entries.back().bytes += 1; });
     },
     "Invalid backup file."},
    {"other_server_id",
     [](RestoreTest& t, const server::Backup& b) {
         t.edit_manifest(b, [](server::Manifest& m) { m.server_id = "other"; });
     },
     "Backup does not belong to this server."},
    {"version_2",
     [](RestoreTest& t, const server::Backup& b) { t.edit_manifest(b, [](server::Manifest& m) { m.version = 2; }); },
     "Backup does not belong to this server."},
    {"manifest_names_another_backup",
     [](RestoreTest& t, const server::Backup& b) {
         // The manifest file keeps its name, so the id inside no longer matches the one asked for.
         t.edit_manifest(b, [](server::Manifest& m) { m.backup.id = "b-" + std::string(32, '0'); });
     },
     "Backup does not belong to this server."},
    {"duplicate_key",
     [](RestoreTest& t, const server::Backup& b) {
         auto text = TempDir::read(t.manifest_path(b));
         // Position 1 is just behind the opening brace, so the key occurs twice. This edits the
         // text because a parsed manifest cannot hold a key twice.
         text.insert(1, R"("version":1,)");
         t.temp.write(t.manifest_path(b).lexically_relative(t.temp.path()).string(), text);
     },
     "Invalid backup manifest."},
    {"archive_garbage",
     [](RestoreTest& t, const server::Backup& b) {
         t.temp.write(t.archive_of(b).lexically_relative(t.temp.path()).string(), "not a zip");
     },
     "Backup ZIP is invalid."},
    {"archive_gone", [](RestoreTest& t, const server::Backup& b) { fs::remove(t.archive_of(b)); },
     "No such file or directory (os error 2)"},
    {"staged_config_of_another_server",
     [](RestoreTest& t, const server::Backup& b) {
         auto entries = t.members(b);
         std::string config;
         for (auto& entry : entries) {
             if (entry.name != "ruvo-server.json") continue;
             // Both strings have 7 characters with their quotes, so the configuration keeps its
             // length.
             entry.data.replace(entry.data.find("\"local\""), 7, "\"other\"");
             entry.crc32 = crc32_of(entry.data);
             entry.size = entry.data.size();
             config = entry.data;
         }
         t.rewrite_archive(b, entries);
         // The manifest gets the size and checksum of the changed configuration. Archive and
         // manifest then agree, and what is left to refuse the restore is the server id in the
         // unpacked configuration.
         t.edit_manifest(b, [&](server::Manifest& m) {
             for (auto& entry : m.entries)
                 if (entry.path == "ruvo-server.json") entry = {entry.path, config.size(), backup_sha256(config)};
         });
     },
     "Restored server identity mismatch."},
};

INSTANTIATE_TEST_SUITE_P(Backups, RestoreRefusalTest, ::testing::ValuesIn(tamperings),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(RestoreTest, BackupAndRestoreHoldTheServerFilesAndLetThemGo) {
    server::LocalServerState state;
    {
        // While this claim is held, both commands are refused. The id "b-x" does not exist, yet
        // the answer is about the running server, so the claim is checked before the backup is
        // looked up.
        auto held = server::ensure_server_stopped(state);
        ASSERT_TRUE(held);
        EXPECT_EQ(server::create_backup(state, server, "x").error(),
                  "Stop the server and wait for it to finish before changing its files.");
        EXPECT_EQ(server::restore_backup(state, server, "b-x").error(),
                  "Stop the server and wait for it to finish before changing its files.");
        // The refused backup did not even create its folder.
        EXPECT_FALSE(fs::exists(servers / "backups"));
    }
    auto backup = server::create_backup(state, server, "kept");
    ASSERT_TRUE(backup) << backup.error();
    // The server moved on to another version since; the restore brings the old one back.
    auto config = TempDir::read(server / "ruvo-server.json");
    // Replaces the 6 characters of the version and leaves the rest of the configuration as it was.
    write("ruvo-server.json", config.replace(config.find("1.21.4"), 6, "1.20.1"));
    // A failed restore has to let go of the files too, or the next one would be refused as busy.
    ASSERT_FALSE(server::restore_backup(state, server, "b-missing"));
    auto restored = server::restore_backup(state, server, backup->id);
    ASSERT_TRUE(restored) << restored.error();
    auto data = state.data->lock();
    EXPECT_FALSE(data->busy);
    // The restore also refreshes the configuration held in the state; otherwise commands would go
    // on with 1.20.1 while the folder holds 1.21.4.
    ASSERT_TRUE(data->config);
    EXPECT_EQ(data->config->version, "1.21.4");
}

TEST_F(RestoreTest, BackupIdsThatAreNotNamesAreRefusedFirst) {
    // The id becomes part of a file name, so separators, a leading dot and an empty id are refused
    // with the name error. "b-missing" below is a proper name and gets as far as the missing file.
    for (const char* id : {"../local/x", "", ".hidden", "a/b"}) {
        auto restored = server::restore_backup_claimed(server, id);
        ASSERT_FALSE(restored) << id;
        EXPECT_EQ(restored.error(), "Invalid server file or folder name.") << id;
    }
    EXPECT_EQ(server::restore_backup_claimed(server, "b-missing").error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace ruvo::test
