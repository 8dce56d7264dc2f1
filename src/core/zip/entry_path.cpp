/*
 * Splits an entry name into path components, or refuses it with a reason that quotes the name.
 * Checks on the whole name run first, then each component is judged as it is cut out.
 */
#include "core/zip/entry_path.hpp"

#include <fmt/format.h>

namespace ruvo::core::zip {
namespace {

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool has_drive_prefix(std::string_view name) {
    const bool letter = !name.empty() && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    return letter && name.size() >= 2 && name[1] == ':';
}

std::unexpected<std::string> refuse(std::string_view name, std::string_view reason) {
    return fail(fmt::format("Refusing entry {}: {}", name, reason));
}

}  // namespace

Result<std::vector<std::string>> safe_entry_path(std::string_view name) {
    // A C string ends at NUL, so a system call would see a shorter name than the one checked here.
    if (name.find('\0') != std::string_view::npos) return refuse(name, "its name holds a NUL character");
    if (!name.empty() && is_separator(name.front())) return refuse(name, "its path is absolute");
    if (has_drive_prefix(name)) return refuse(name, "its path starts with a drive");
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The bound is inclusive so that an empty name or a trailing separator yields one last empty
    // part, which is dropped. "a/./b\c" gives a, b and c.
    while (start <= name.size()) {
        std::size_t end = start;
        while (end < name.size() && !is_separator(name[end])) ++end;
        const auto part = name.substr(start, end - start);
        if (part == "..") return refuse(name, "its path climbs out of the target folder");
        if (!part.empty() && part != ".") parts.emplace_back(part);
        start = end + 1;
    }
    if (parts.empty()) return refuse(name, "its path names nothing");
    return parts;
}

}  // namespace ruvo::core::zip
