#include "mods/modpack_archive_member.hpp"

#include "core/text/utf8.hpp"

namespace ruvo::mods {

std::optional<std::string> read_archive_member(const core::zip::Archive& archive, std::string_view name) {
    const core::zip::Entry* entry = archive.find(name);
    if (!entry) return std::nullopt;
    auto content = archive.read(*entry, archive_member_limit);
    // A manifest is JSON text: bytes that are not UTF-8 are no manifest at all, so the other
    // format's member still gets its turn.
    if (!content || !core::is_valid_utf8(*content)) return std::nullopt;
    return std::move(*content);
}

}  // namespace ruvo::mods
