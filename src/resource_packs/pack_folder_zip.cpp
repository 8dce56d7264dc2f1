/*
 * Builds a zip archive from a pack folder on disk. zip_pack_folder gathers the relative names with
 * collect_pack_files, sorts them and feeds them one at a time to a single writer, while the root
 * pack.mcmeta goes through add_pack_mcmeta, which can replace its declared format. The first error
 * ends the run, and finish() must come last.
 */
#include "resource_packs/pack_folder_zip.hpp"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "core/read_file.hpp"
#include "core/zip/writer.hpp"
#include "resource_packs/pack_entry_names.hpp"
#include "resource_packs/pack_fingerprints.hpp"
#include "resource_packs/pack_format_rewrite.hpp"

namespace ruvo::resource_packs {

namespace fs = std::filesystem;

namespace pack_folder_zip_detail {

Result<void> add_pack_mcmeta(core::zip::Writer& writer, const fs::path& file, bool rewrite, std::int32_t format) {
    auto bytes = core::read_file_bytes(file);
    if (!bytes) return os_error(bytes.error());
    if (!rewrite) return writer.add("pack.mcmeta", *bytes, pack_entry_options);
    auto rewritten = set_pack_format_in_mcmeta(*bytes, format);
    if (!rewritten) return fail(rewritten.error());
    return writer.add("pack.mcmeta", *rewritten, pack_entry_options);
}

// Opening a FIFO or a device would block the export or read without end.
Result<void> check_regular(const fs::path& file) {
    std::error_code ec;
    // symlink_status does not follow links, so a link that took a file's place since the walk is
    // refused here as well.
    if (fs::is_regular_file(fs::symlink_status(file, ec))) return {};
    if (ec) return os_error(ec.value());
    return fail(fmt::format("{} is not a regular file", file.string()));
}

}  // namespace pack_folder_zip_detail

using namespace pack_folder_zip_detail;

Result<void> zip_pack_folder(const fs::path& folder, const fs::path& destination, bool rewrite,
                             std::int32_t target_format) {
    if (destination.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(destination.parent_path(), ec);
        if (ec) return os_error(ec.value());
    }
    std::vector<std::string> files;
    // The walk comes before the destination is created, so a new archive placed inside the folder
    // is not listed as one of its own entries.
    if (auto walked = collect_pack_files(folder, folder, files); !walked) return walked;
    // The walk keeps the listing's order, which can differ between file systems; sorting gives the
    // same names the same entry order.
    std::ranges::sort(files);
    auto writer = core::zip::Writer::create(destination);
    if (!writer) return fail(writer.error());
    for (const std::string& relative : files) {
        if (!is_safe_folder_entry_name(relative)) return fail(unsafe_pack_path_error(relative));
        const fs::path file = folder / relative;
        if (auto regular = check_regular(file); !regular) return regular;
        // Only the root file matches: "assets/pack.mcmeta" is copied like any other file.
        if (relative == "pack.mcmeta") {
            if (auto added = add_pack_mcmeta(*writer, file, rewrite, target_format); !added) return added;
            continue;
        }
        if (auto added = writer->add_file(relative, file, pack_entry_options); !added) return added;
    }
    return writer->finish();
}

}  // namespace ruvo::resource_packs
