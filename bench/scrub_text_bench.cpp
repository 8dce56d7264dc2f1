// Scrubs one file with `scrub_text` and writes the result to standard output: the command that
// bench/scrub_text.sh times against `sed 's/x/x/'` on the same file.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "crash/scrub.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: bench_scrub_text FILE\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string out = ruvo::crash::scrub_text(text);
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
