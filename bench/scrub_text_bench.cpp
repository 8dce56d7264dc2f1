// Scrubs one file with `scrub_text_streamed` and writes the result to standard output: the
// command that bench/scrub_text.sh times against `sed 's/x/x/'` on the same file. The file is
// mapped, as sed streams it instead of holding a copy. Prints the seconds from opening the file
// to the last write on standard error: the process start (dozens of shared libraries the
// launcher links, none of which scrubbing uses) is not the scrubber's cost.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string_view>

#include "crash/scrub.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: bench_scrub_text FILE\n", stderr);
        return 2;
    }
    const auto started = std::chrono::steady_clock::now();
    const int fd = ::open(argv[1], O_RDONLY);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    void* mapped = size == 0 ? nullptr : ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (mapped == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    const std::string_view text(static_cast<const char*>(mapped), size);
    ruvo::crash::scrub_text_streamed(text, [](std::string_view piece) {
        std::fwrite(piece.data(), 1, piece.size(), stdout);
    });
    std::fflush(stdout);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::fprintf(stderr, "%.6f\n", took.count());
    return 0;
}
