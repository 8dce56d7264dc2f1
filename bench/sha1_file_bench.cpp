// Checks files against a list in `sha1sum` output form ("<digest>  <path>" per line) with
// `sha1_file`, as `sha1sum -c --quiet LIST` does: the command that bench/sha1_file.sh times
// against sha1sum itself. Exits with 1 when a file does not match.

#include <cstdio>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "versions/files/download_sha1.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: bench_sha1_file LIST\n", stderr);
        return 2;
    }
    std::ifstream list(argv[1]);
    std::string line;
    int mismatches = 0;
    while (std::getline(list, line)) {
        if (line.size() < 43) continue;
        const std::string digest = line.substr(0, 40);
        const std::string path = line.substr(42);
        if (!ruvo::versions::sha1_file(path, digest)) {
            fmt::print("{}: FAILED\n", path);
            ++mismatches;
        }
    }
    return mismatches == 0 ? 0 : 1;
}
