#include "mods/modpack_archive_member.hpp"

namespace ruvo::mods {

std::optional<std::string> read_archive_member(const core::zip::Archive& archive, std::string_view name) {
    const core::zip::Entry* entry = archive.find(name);
    if (!entry) return std::nullopt;
    auto content = archive.read(*entry, archive_member_limit);
    if (!content) return std::nullopt;
    return std::move(*content);
}

}  // namespace ruvo::mods
