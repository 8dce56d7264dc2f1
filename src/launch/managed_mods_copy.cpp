// The managed copy of a modpack's jars, used where the mods folder cannot be linked: brought in
// line with the modpack on every launch, while files that are not jars stay.

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "launch/mods_link.hpp"

namespace ruvo::launch {

namespace fs = std::filesystem;

namespace managed_copy_detail {

bool has_jar_suffix(const std::string& name) {
    if (name.size() < 4) return false;
    std::string suffix = name.substr(name.size() - 4);
    std::ranges::transform(suffix, suffix.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return suffix == ".jar";
}

void write_marker(const fs::path& folder) {
    std::ofstream out(folder / managed_mods_marker, std::ios::binary | std::ios::trunc);
    out << managed_mods_marker_text;
}

Result<std::vector<std::string>> source_jar_names(const fs::path& source) {
    std::error_code ec;
    fs::directory_iterator it(source, ec);
    if (ec) return fail(os_error_text(ec.value()));
    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;  // an unreadable entry is skipped; the listing cannot go past it
        std::string name = it->path().filename().string();
        if (has_jar_suffix(name)) names.push_back(std::move(name));
    }
    return names;
}

// Jars no longer in the modpack; exact names, so a jar renamed only in case is copied anew.
void delete_stale_jars(const fs::path& destination, const std::vector<std::string>& keep) {
    std::error_code ec;
    fs::directory_iterator it(destination, ec);
    if (ec) return;
    std::vector<fs::path> stale;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (has_jar_suffix(name) && std::ranges::find(keep, name) == keep.end()) stale.push_back(it->path());
    }
    for (const auto& file : stale) ::unlink(file.c_str());  // as a file: a folder is never emptied
}

bool same_size(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    if (!fs::exists(b, ec)) return false;
    const auto size_a = fs::file_size(a, ec);
    if (ec) return false;
    const auto size_b = fs::file_size(b, ec);
    return !ec && size_a == size_b;
}

}  // namespace managed_copy_detail

Result<void> copy_managed_mods(const fs::path& source, const fs::path& destination) {
    std::error_code ec;
    fs::create_directories(destination, ec);
    if (ec) return fail(os_error_text(ec.value()));
    managed_copy_detail::write_marker(destination);

    auto jars = managed_copy_detail::source_jar_names(source);
    if (!jars) return fail(jars.error());
    managed_copy_detail::delete_stale_jars(destination, *jars);

    for (const auto& name : *jars) {
        const auto from = source / name;
        const auto to = destination / name;
        if (managed_copy_detail::same_size(from, to)) continue;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
        if (ec) return fail(os_error_text(ec.value()));
    }
    return {};
}

}  // namespace ruvo::launch
