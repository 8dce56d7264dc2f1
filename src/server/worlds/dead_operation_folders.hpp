#pragma once
// What killed operations leave behind and nothing reads again: a version change's or a software
// installation's ".ruvo-stage-<64 hex>" in the server folder (a staged server with a world copy),
// a restore's "restore-stage-<32 hex>" beside it (a whole copy of a backup), a backup's
// "b-<32 hex>.partial" in the backups folder. A live operation of this process owns such an item
// only while it holds the server files' claim, so the caller must hold that claim itself, or the
// state's lock with the claim free, and must have run the recoveries first. While a journal
// remains (its recovery failed) the items it may still need are kept.

#include <filesystem>

namespace ruvo::server {

// Best effort: what cannot be removed now is met again by the next caller.
void remove_dead_operation_folders(const std::filesystem::path& server_dir);

}  // namespace ruvo::server
