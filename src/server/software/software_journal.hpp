#pragma once
// The journal of a software change's commit, ruvo-software-transaction.json: the files the
// commit rewrites (server.properties, the selected world's record, ruvo-server.json) as they
// were, written before the first of them changes. A commit cut short is undone by writing them
// back, so the old software never runs a world chosen for the new one.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::server::software {

inline constexpr std::string_view software_journal_file_name = "ruvo-software-transaction.json";
// Room for the largest configuration and properties the commit reads, base64-encoded.
inline constexpr std::uint64_t software_journal_limit = 4194304;
inline constexpr std::string_view invalid_software_journal_text = "Software recovery journal is invalid.";

// One file as it was: its server-relative path and its bytes in base64.
struct KeptFile {
    std::string path;
    std::string bytes;

    bool operator==(const KeptFile&) const = default;
};

constexpr auto json_fields(json::For<KeptFile>) {
    return json::record<KeptFile>("KeptFile", json::field("path", &KeptFile::path),
                                  json::field("bytes", &KeptFile::bytes));
}

// Test kill points (core/crash_hook.hpp) of the journal "software-commit".
namespace software_steps {
inline constexpr std::string_view journal = "software-commit";
inline constexpr std::string_view journal_written = "journal-written";
inline constexpr std::string_view world_chosen = "world-chosen";
inline constexpr std::string_view config_written = "config-written";
inline constexpr std::string_view journal_removed = "journal-removed";
// The recovery's "restored-k": its k-th file written back.
inline constexpr std::string_view restored = "restored-";
}  // namespace software_steps

// Reads each existing file of `relative_paths` (at most `limit` bytes) and writes the journal.
Result<void> write_software_journal(const std::filesystem::path& server_dir,
                                    const std::vector<std::string>& relative_paths, std::uint64_t limit);

// The commit's end: the journal goes.
Result<void> remove_software_journal(const std::filesystem::path& server_dir);

// Writes back every file the journal keeps, then removes it. No journal: done. A journal that
// cannot be read is never acted on and stays. Takes no lock: the status poll runs it under the
// state's mutex.
Result<void> recover_software_commit(const std::filesystem::path& server_dir);

bool software_journal_exists(const std::filesystem::path& server_dir);

// What every caller that needs a consistent server runs first: the version change's journal,
// then the software commit's.
Result<void> recover_server_changes(const std::filesystem::path& server_dir);

}  // namespace ruvo::server::software
