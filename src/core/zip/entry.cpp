/*
 * Classifies an entry as a folder or a symbolic link from its name and stored attributes, taking
 * the strongest hint first.
 */
#include "core/zip/entry.hpp"

#include "core/zip/detail/records.hpp"

namespace ruvo::core::zip {
namespace {

constexpr std::uint32_t file_type_mask = 0170000;
constexpr std::uint32_t directory_type = 0040000;
constexpr std::uint32_t symlink_type = 0120000;

}  // namespace

bool Entry::is_directory() const {
    if (!name.empty() && (name.back() == '/' || name.back() == '\\')) return true;
    // Types are values, not single flags, so the whole field is compared: 0040755 masks to
    // 0040000, a folder.
    if (unix_mode) return (*unix_mode & file_type_mask) == directory_type;
    return (external_attributes & detail::dos_directory_attribute) != 0;
}

bool Entry::is_symlink() const {
    return unix_mode && (*unix_mode & file_type_mask) == symlink_type;
}

}  // namespace ruvo::core::zip
