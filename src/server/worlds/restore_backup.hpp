#pragma once
// A restore replaces the whole server folder with one backup: unpacked and verified beside it,
// the current server kept as a "Before restore" backup, then two journalled renames.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "server/state/local_server_state.hpp"
#include "server/worlds/backup_records.hpp"

namespace ruvo::server {

struct RestorePlan {
    std::filesystem::path backups;
    std::string backup_id;
    std::vector<Entry> entries;
    std::filesystem::path stage;
    std::string stage_name;
    std::string server_id;
    std::filesystem::path server_dir;
    std::filesystem::path parent;
};

// The whole restore under a claim on the server files; afterwards the state holds the restored
// configuration.
Result<void> restore_backup(LocalServerState& state, const std::filesystem::path& server_dir, std::string_view backup_id);

// Everything of a restore after the claim on the server files, which the caller holds.
Result<void> restore_backup_claimed(const std::filesystem::path& server_dir, std::string_view backup_id);

Result<void> apply_restore(const RestorePlan& plan);

}  // namespace ruvo::server
