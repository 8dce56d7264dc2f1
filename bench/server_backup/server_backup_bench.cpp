// One backup of a server folder with backup_server (archive, digests, manifest): the command
// that bench/server_backup/server_backup.sh times beside `zip -q -r` and `sha256sum`.

#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "server/worlds/backup_archive.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: bench_server_backup SERVER_FOLDER\n", stderr);
        return 2;
    }
    auto backup = ruvo::server::backup_server(std::filesystem::path(argv[1]), "bench");
    if (!backup) {
        fmt::print(stderr, "{}\n", backup.error());
        return 1;
    }
    fmt::print("{} files, {} bytes\n", backup->files, backup->bytes);
    return 0;
}
