// Scrubs one file with `scrub_text` and writes the result to standard output: the command that
// bench/scrub_text.sh times against `sed 's/x/x/'` on the same file.

#include <cstdio>
#include <fstream>
#include <string>

#include "crash/scrub.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: bench_scrub_text FILE\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
    std::string text(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    const std::string out = ruvo::crash::scrub_text(text);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
