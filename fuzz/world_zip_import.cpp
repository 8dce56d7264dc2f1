// The world ZIP import over hostile archives: whatever it answers, it writes only below its
// staging folder, never a link, only world content, and never past its limits.

#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_support.hpp"
#include "server/worlds/world_copy.hpp"
#include "server/worlds/world_zip_import.hpp"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path run = ruvo::fuzz::fresh_run_folder();
    const fs::path archive = run / "world.zip";
    const fs::path stage = run / "stage";
    {
        // The inner block ends the stream's life, so the archive is flushed and closed before the
        // import opens it.
        std::ofstream out(archive, std::ios::binary);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    fs::create_directory(stage);
    (void)ruvo::server::import_world_zip(archive, stage);
    std::uint64_t bytes = 0;
    // The import's result is not consulted: files left by a failed import face the same checks.
    // The walk starts at the run folder, so anything written beside the stage is seen too.
    for (const auto& item : fs::recursive_directory_iterator(run)) {
        const auto& path = item.path();
        if (path == archive || path == stage) continue;
        ruvo::fuzz::require(ruvo::fuzz::lies_within(path, stage), "nothing outside the stage",
                            path.string());
        ruvo::fuzz::require(!item.is_symlink(), "no link is made", path.string());
        // The first component below the stage decides: for stage/region/a.mca the name tested is
        // "region".
        const auto top = path.lexically_relative(stage).begin()->string();
        ruvo::fuzz::require(ruvo::server::is_world_entry_name(top), "only world content", path.string());
        // Sizes are read after the link check, since is_regular_file would follow a link to its
        // target.
        if (item.is_regular_file()) bytes += item.file_size();
    }
    ruvo::fuzz::require(bytes <= ruvo::server::world_copy_byte_limit, "byte limit");
    ruvo::fuzz::remove_run_folder(run);
    return 0;
}
