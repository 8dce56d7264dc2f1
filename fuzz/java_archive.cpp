// The reader of downloaded Java runtimes (tar.gz, or zip) and the tree writer behind it. Nothing
// is written outside the destination, a link left behind resolves inside it, and no file keeps a
// setuid or setgid bit.

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "fuzz_support.hpp"
#include "versions/java/java_archive.hpp"

namespace fs = std::filesystem;

namespace {

// A tar entry may claim any size (sparse entries need no bytes for it); a write past this limit
// fails with EFBIG instead of filling the disk of the machine that fuzzes.
void limit_file_size() {
    static const bool done = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16u << 20, 16u << 20};
        setrlimit(RLIMIT_FSIZE, &limit);
        return true;
    }();
    (void)done;
}

void check_tree(const fs::path& run, const fs::path& archive, const fs::path& dest) {
    const fs::path root = fs::canonical(dest);
    for (const auto& item : fs::recursive_directory_iterator(run)) {
        const auto& path = item.path();
        if (path == archive || path == dest) continue;
        ruvo::fuzz::require(ruvo::fuzz::lies_within(path, dest), "nothing outside the destination", path.string());
        if (item.is_symlink()) {
            std::error_code error;
            const fs::path resolved = fs::weakly_canonical(path, error);
            ruvo::fuzz::require(!error && ruvo::fuzz::lies_within(resolved, root), "links stay inside",
                                path.string() + " -> " + fs::read_symlink(path).string());
        } else if (item.is_regular_file()) {
            const auto perms = item.status().permissions();
            ruvo::fuzz::require((perms & (fs::perms::set_uid | fs::perms::set_gid)) == fs::perms::none,
                                "no setuid or setgid", path.string());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    limit_file_size();
    const fs::path run = ruvo::fuzz::fresh_run_folder();
    const fs::path archive = run / "runtime.archive";
    const fs::path dest = run / "dest";
    {
        std::ofstream out(archive, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    fs::create_directory(dest);
    (void)ruvo::versions::extract_java_runtime(archive, dest);
    check_tree(run, archive, dest);
    ruvo::fuzz::remove_run_folder(run);
    return 0;
}
