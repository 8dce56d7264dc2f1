/*
 * Looks up an entry after dropping every leading slash, so "/data/a.lzma" is searched as
 * "data/a.lzma", and reports a failed read like a missing entry.
 */
#include "loaders/installer_entry.hpp"

namespace ruvo::loaders {

std::optional<std::string> read_installer_entry(const core::zip::Archive& archive, std::string_view name) {
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    const core::zip::Entry* entry = archive.find(name);
    if (entry == nullptr) return std::nullopt;
    auto content = archive.read(*entry);
    if (!content) return std::nullopt;
    return std::move(*content);
}

}  // namespace ruvo::loaders
