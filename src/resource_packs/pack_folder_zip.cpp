#include "resource_packs/pack_folder_zip.hpp"

#include <algorithm>
#include <system_error>

#include "core/read_file.hpp"
#include "core/zip/writer.hpp"
#include "resource_packs/pack_entry_names.hpp"
#include "resource_packs/pack_format_rewrite.hpp"

namespace ruvo::resource_packs {

namespace fs = std::filesystem;

namespace pack_folder_zip_detail {

Result<void> walk(const fs::path& root, const fs::path& folder, std::vector<std::string>& files) {
    std::error_code ec;
    fs::directory_iterator entries(folder, ec);
    if (ec) return os_error(ec.value());
    for (const fs::directory_entry& entry : entries) {
        const auto status = entry.symlink_status(ec);
        if (ec) return os_error(ec.value());
        if (fs::is_symlink(status)) return fail(std::string(pack_symlink_error));
        if (fs::is_directory(status)) {
            if (auto walked = walk(root, entry.path(), files); !walked) return walked;
            continue;
        }
        files.push_back(entry.path().lexically_relative(root).generic_string());
    }
    if (ec) return os_error(ec.value());
    return {};
}

Result<void> add_pack_mcmeta(core::zip::Writer& writer, const fs::path& file, bool rewrite, std::int32_t format) {
    auto bytes = core::read_file_bytes(file);
    if (!bytes) return os_error(bytes.error());
    if (!rewrite) return writer.add("pack.mcmeta", *bytes, pack_entry_options);
    auto rewritten = set_pack_format_in_mcmeta(*bytes, format);
    if (!rewritten) return fail(rewritten.error());
    return writer.add("pack.mcmeta", *rewritten, pack_entry_options);
}

}  // namespace pack_folder_zip_detail

using namespace pack_folder_zip_detail;

Result<std::vector<std::string>> list_pack_folder_files(const fs::path& folder) {
    std::vector<std::string> files;
    if (auto walked = walk(folder, folder, files); !walked) return fail(walked.error());
    return files;
}

Result<void> zip_pack_folder(const fs::path& folder, const fs::path& destination, bool rewrite,
                             std::int32_t target_format) {
    if (destination.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(destination.parent_path(), ec);
        if (ec) return os_error(ec.value());
    }
    auto files = list_pack_folder_files(folder);
    if (!files) return fail(files.error());
    std::ranges::sort(*files);
    auto writer = core::zip::Writer::create(destination);
    if (!writer) return fail(writer.error());
    for (const std::string& relative : *files) {
        if (!is_safe_folder_entry_name(relative)) return fail(unsafe_pack_path_error(relative));
        const fs::path file = folder / relative;
        if (relative == "pack.mcmeta") {
            if (auto added = add_pack_mcmeta(*writer, file, rewrite, target_format); !added) return added;
            continue;
        }
        if (auto added = writer->add_file(relative, file, pack_entry_options); !added) return added;
    }
    return writer->finish();
}

}  // namespace ruvo::resource_packs
