#include "resource_packs/pack_folder_scan.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "core/text/utf8.hpp"
#include "resource_packs/pack_paths.hpp"

namespace ruvo::resource_packs {

namespace fs = std::filesystem;

namespace pack_folder_scan_detail {

enum class EntryKind { pack_folder, zip_file, other };

Result<EntryKind> entry_kind(const fs::path& entry, std::string_view name) {
    struct stat own{};
    if (::lstat(entry.c_str(), &own) != 0) {
        // Gone since the folder was read (an import renaming its temporary file): not a pack.
        if (errno == ENOENT) return EntryKind::other;
        return os_error();
    }
    if (S_ISDIR(own.st_mode)) {
        std::error_code ec;
        return fs::is_regular_file(entry / "pack.mcmeta", ec) ? EntryKind::pack_folder : EntryKind::other;
    }
    // Only regular files: a FIFO or device named *.zip would block the reader that opens it.
    if (S_ISREG(own.st_mode) && core::to_lower_ascii(name).ends_with(".zip")) return EntryKind::zip_file;
    return EntryKind::other;  // links of every kind too: nothing outside the folder is listed
}

}  // namespace pack_folder_scan_detail

void sort_pack_names(std::vector<std::string>& names) {
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(names.size());
    for (auto& name : names) keyed.emplace_back(core::to_lower_unicode(name), std::move(name));
    std::ranges::stable_sort(keyed, {}, &std::pair<std::string, std::string>::first);
    names.clear();
    for (auto& [key, name] : keyed) names.push_back(std::move(name));
}

Result<std::vector<std::string>> scan_resource_pack_folder(const fs::path& pack_folder) {
    using namespace pack_folder_scan_detail;
    std::error_code ec;
    (void)fs::status(pack_folder, ec);
    if (ec) return std::vector<std::string>{};
    fs::directory_iterator it(pack_folder, ec);
    if (ec) return os_error(ec.value());
    std::vector<std::string> names;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        std::string name = core::decode_utf8_lossy(it->path().filename().native());
        if (!is_valid_pack_name(name)) continue;
        const auto kind = entry_kind(it->path(), name);
        if (!kind) return std::unexpected(kind.error());
        if (*kind != EntryKind::other) names.push_back(std::move(name));
    }
    if (ec) return os_error(ec.value());
    sort_pack_names(names);
    return names;
}

}  // namespace ruvo::resource_packs
