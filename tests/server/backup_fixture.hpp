#pragma once
// A server folder servers/local in a temporary folder, with a valid ruvo-server.json, and the
// digest of a whole tree for comparing what a backup or restore left.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace ruvo::test {

class ServerFolderTest : public ::testing::Test {
public:
    ServerFolderTest();

    std::filesystem::path write(std::string_view relative, std::string_view content) const;
    void write_config(std::string_view id) const;
    std::filesystem::path backups() const { return servers / "backups" / "local"; }

    TempDir temp;
    std::filesystem::path servers;
    std::filesystem::path server;
};

// Relative path ("/" separators) → SHA-256 of every regular file below `folder`; folders show
// only through their files. Files above 1 MiB count by their size.
using BackupTreeDigest = std::map<std::string, std::string>;
BackupTreeDigest backup_tree_digest(const std::filesystem::path& folder);
// The digest without what a backup leaves out.
BackupTreeDigest without_skipped(BackupTreeDigest tree);

std::string backup_sha256(std::string_view bytes);

}  // namespace ruvo::test
