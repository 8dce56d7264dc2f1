// The zip reader and safe extraction. Every entry read yields at most its recorded size, and an
// extraction never writes outside its folder, never makes a link and never passes its caps,
// whether it succeeds or not.

#include <filesystem>
#include <string>

#include "core/zip/archive.hpp"
#include "core/zip/extract.hpp"
#include "fuzz_support.hpp"

namespace fs = std::filesystem;

namespace {

// Four full entries of 64 KiB already use up the 256 KiB total, while 64 tiny entries reach the
// count cap first, so each limit can be met on its own.
constexpr std::uint64_t entry_cap = 64 * 1024;
constexpr std::uint64_t total_cap = 256 * 1024;
constexpr std::uint64_t entries_cap = 64;

void check_reads(const ruvo::core::zip::Archive& archive) {
    for (const auto& entry : archive.entries()) {
        // A read may fail, and that is accepted; only a read that succeeds must give the exact
        // recorded size.
        auto content = archive.read(entry, entry_cap);
        if (content) ruvo::fuzz::require(content->size() == entry.size, "read yields the recorded size", entry.name);
        // With duplicate names, find may return another entry than this one, so names are
        // compared, not addresses.
        ruvo::fuzz::require(archive.find(entry.name) == nullptr || archive.find(entry.name)->name == entry.name,
                            "find is exact", entry.name);
    }
}

struct Written {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
};

// Walks from the run folder, one level above the target, so that a file written beside the target
// is caught. The totals come from the disk, not from the extractor's own summary.
Written check_tree(const fs::path& run, const fs::path& target) {
    Written written;
    for (const auto& item : fs::recursive_directory_iterator(run)) {
        const auto& path = item.path();
        ruvo::fuzz::require(path == target || ruvo::fuzz::lies_within(path, target), "nothing outside the target",
                            path.string());
        ruvo::fuzz::require(!item.is_symlink(), "no link is made", path.string());
        if (item.is_regular_file()) {
            ++written.files;
            const auto size = item.file_size();
            ruvo::fuzz::require(size <= entry_cap, "entry cap", path.string());
            written.bytes += size;
        }
    }
    ruvo::fuzz::require(written.files <= entries_cap, "entries cap");
    ruvo::fuzz::require(written.bytes <= total_cap, "total cap");
    return written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto archive = ruvo::core::zip::Archive::from_bytes(std::string(ruvo::fuzz::as_text(data, size)));
    if (!archive) return 0;
    check_reads(*archive);

    ruvo::core::zip::ExtractOptions options;
    options.max_entry_size = entry_cap;
    options.max_total_size = total_cap;
    options.max_entries = entries_cap;
    // Both settings of each switch, chosen by something the fuzzer cannot steer into one branch only.
    options.links = (size & 1) != 0 ? ruvo::core::zip::LinkEntries::skip : ruvo::core::zip::LinkEntries::refuse;
    // The two lowest bits of the input's size choose: size 6 (binary 110) gives refused links with
    // replacement on, size 5 skipped links with replacement off.
    options.replace_existing = (size & 2) != 0;

    const fs::path run = ruvo::fuzz::fresh_run_folder();
    const fs::path target = run / "target";
    auto summary = ruvo::core::zip::extract(*archive, target, options);
    // Runs before the summary is looked at, because a failed extraction may leave files and these
    // must keep the caps too.
    const Written written = check_tree(run, target);
    if (summary) {
        // Not an equality: the summary may count more bytes than the tree holds, but not fewer.
        ruvo::fuzz::require(written.bytes <= summary->bytes, "summary counts what was written");
        ruvo::fuzz::require(summary->bytes <= total_cap && summary->files <= entries_cap, "summary within caps");
    }
    ruvo::fuzz::remove_run_folder(run);
    return 0;
}
