/*
 * Builds the servers/local folder that the backup tests run on, and turns a folder tree into a map
 * that can be compared with ==. The constructor makes the folder and writes its config, and write
 * puts further files below it. backup_tree_digest reads a tree into pairs of path and digest, from
 * which without_skipped drops the paths a backup leaves out.
 */
#include "backup_fixture.hpp"

#include <fmt/format.h>

#include "core/digest.hpp"

namespace ruvo::test {

namespace fs = std::filesystem;

ServerFolderTest::ServerFolderTest() : servers(temp / "servers"), server(temp / "servers" / "local") {
    fs::create_directories(server);
    write_config("local");
}

fs::path ServerFolderTest::write(std::string_view relative, std::string_view content) const {
    return temp.write(fmt::format("servers/local/{}", relative), content);
}

void ServerFolderTest::write_config(std::string_view id) const {
    write("ruvo-server.json",
          fmt::format(R"({{"id":"{}","name":"Test server","version":"1.21.4","memory_mb":2048,"java_major":21,)"
                      R"("jar_sha1":"0123456789abcdef0123456789abcdef01234567","port":25565,"engine":"paper"}})",
                      id));
}

std::string backup_sha256(std::string_view bytes) { return *core::digest_hex(bytes, "sha256"); }

BackupTreeDigest backup_tree_digest(const fs::path& folder) {
    BackupTreeDigest tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // is_regular_file follows links, so the second check is what keeps a link to a file out of
        // the map.
        if (!entry.is_regular_file() || entry.is_symlink()) continue;
        const auto size = entry.file_size();
        // Sparse files of gigabytes stand for size limits; their size is their content.
        tree[entry.path().lexically_relative(folder).generic_string()] =
            size > (1U << 20) ? fmt::format("size {}", size) : backup_sha256(TempDir::read(entry.path()));
    }
    return tree;
}

BackupTreeDigest without_skipped(BackupTreeDigest tree) {
    std::erase_if(tree, [](const auto& item) {
        const std::string& path = item.first;
        const auto first = path.substr(0, path.find('/'));
        // Without a "/" rfind gives npos, and npos + 1 wraps to 0, so a file at the top is its own
        // name.
        const auto name = path.substr(path.rfind('/') + 1);
        return first.starts_with(".ruvo-") || first == "logs" || first == "crash-reports" || name == "session.lock";
    });
    return tree;
}

}  // namespace ruvo::test
