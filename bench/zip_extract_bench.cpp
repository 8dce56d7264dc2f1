// Extracts an archive with the project's zip reader, as `unzip -q -o ARCHIVE -d TARGET` would:
// the command that bench/zip_extract.sh times against unzip itself.

#include <cstdio>

#include <fmt/format.h>

#include "core/zip/extract.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: bench_zip_extract ARCHIVE TARGET\n", stderr);
        return 2;
    }
    auto archive = ruvo::core::zip::Archive::open(argv[1]);
    if (!archive) {
        fmt::print(stderr, "{}\n", archive.error());
        return 1;
    }
    // unzip's own limits are far above these; lift ours out of the way as well.
    const ruvo::core::zip::ExtractOptions options{.max_entry_size = UINT64_MAX,
                                                  .max_total_size = UINT64_MAX,
                                                  .max_entries = UINT64_MAX,
                                                  .links = ruvo::core::zip::LinkEntries::skip,
                                                  .replace_existing = true};
    auto summary = ruvo::core::zip::extract(*archive, argv[2], options);
    if (!summary) {
        fmt::print(stderr, "{}\n", summary.error());
        return 1;
    }
    return 0;
}
