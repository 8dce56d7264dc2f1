/*
 * Deletes unwanted jars from one folder in a single pass. The names to keep are gathered first
 * from the specs and the keep list, then each directory entry is tested against them and unlinked
 * when nothing holds it back.
 */
#include "mods/mod_folder_cleaning.hpp"

#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <unordered_set>

#include "core/text/utf8.hpp"

namespace ruvo::mods {

namespace mod_folder_cleaning_detail {

namespace fs = std::filesystem;

struct KeptNames {
    std::unordered_set<std::string> names;
    bool lists_ruvoui = false;
};

// Both pointers in the rules must be set, since they are dereferenced without a test.
KeptNames kept_names(const FolderCleaning& rules) {
    KeptNames kept;
    for (const ModFileSpec& spec : *rules.files) kept.names.insert(spec.filename);
    for (const std::string& name : *rules.keep) kept.names.insert(name);
    // One listed interface jar turns the preservation off: with "ruvoui-2.jar" listed, an old
    // "ruvoui-1.jar" goes.
    kept.lists_ruvoui = std::ranges::any_of(kept.names, [](const std::string& name) { return is_ruvoui_jar_name(name); });
    return kept;
}

bool is_lower_case_jar(std::string_view name) { return name.size() >= 4 && name.ends_with(".jar"); }

bool stays(std::string_view name, const KeptNames& kept, bool preserve_ruvoui) {
    // The match is case-sensitive, so "a.jar.disabled" and "A.JAR" both stay.
    if (!is_lower_case_jar(name)) return true;
    if (kept.names.contains(std::string(name))) return true;
    return preserve_ruvoui && !kept.lists_ruvoui && is_ruvoui_jar_name(name);
}

// As a file only: unlink never takes a folder, and a link goes as itself.
bool delete_as_file(const fs::path& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace mod_folder_cleaning_detail

std::vector<std::string> clean_mods_folder(const std::filesystem::path& folder, const FolderCleaning& rules) {
    namespace detail = mod_folder_cleaning_detail;
    const detail::KeptNames kept = detail::kept_names(rules);
    std::vector<std::string> removed;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return removed;
    // A failed increment makes the iterator equal to the end, so the names removed so far are
    // still answered.
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        std::string name = core::decode_utf8_lossy(path.filename().native());
        if (detail::stays(name, kept, rules.preserve_ruvoui)) continue;
        if (detail::delete_as_file(path)) removed.push_back(std::move(name));
    }
    return removed;
}

}  // namespace ruvo::mods
