/*
 * Decides from the text alone whether a name may be used inside a pack archive, without touching
 * the disk. Both checks split the name at "/" and judge the parts; the one for copied zip entries
 * tolerates doubled slashes and inner "." parts, while the one for folder files refuses them.
 */
#include "resource_packs/pack_entry_names.hpp"

#include <fmt/format.h>

namespace ruvo::resource_packs {

namespace pack_entry_names_detail {

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "C:" and "C:x" carry a drive prefix; a Windows path reader takes it from the very start only.
bool starts_with_drive(std::string_view name) {
    return name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':';
}

}  // namespace pack_entry_names_detail

using namespace pack_entry_names_detail;

bool is_safe_copied_entry_name(std::string_view normalised) {
    std::string_view name = normalised;
    while (!name.empty() && name.back() == '/') name.remove_suffix(1);
    if (name.empty() || name.front() == '/' || starts_with_drive(name)) return false;
    // Stays true until a real part has been seen, so "./a" is refused while "a/./b" passes.
    bool first = true;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string_view part = name.substr(start, end - start);
        if (part == "..") return false;
        if (part == "." && first) return false;
        if (!part.empty() && part != ".") first = false;
        start = end + 1;
    }
    return true;
}

bool is_safe_folder_entry_name(std::string_view relative) {
    if (relative.empty() || relative.front() == '/' || relative.front() == '\\') return false;
    if (relative.find('\\') != relative.npos || starts_with_drive(relative)) return false;
    std::size_t start = 0;
    // Runs once more when start equals the size, so the empty part after a trailing slash is seen:
    // "a/" has size 2, the second round starts at 2, finds an empty part and refuses the name.
    while (start <= relative.size()) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        const std::string_view part = relative.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

std::string unsafe_pack_path_error(std::string_view name) {
    return fmt::format("Resource pack contains an unsafe path: {}", name);
}

}  // namespace ruvo::resource_packs
