/*
 * Reads an object twice when one member, the tag, must be known before the others. The first pass
 * checks the syntax of the other values and records offsets; ReplayMap then seeks the same reader
 * back to them.
 */
#include "core/json/text_source.hpp"

#include "core/json/codec.hpp"
#include "core/json/messages.hpp"

namespace ruvo::json::detail {

bool collect_tagged_members(TextReader& reader, std::string_view tag_key,
                            std::span<const std::string_view> tags, TextMembers& out,
                            std::optional<std::size_t>& tag) {
    auto map = open_map(reader);
    if (!map) return false;
    std::string_view key;
    int step = 0;
    while ((step = map->next_key(key)) > 0) {
        if (key == tag_key) {
            if (tag) return reader.fail(duplicate_field_text(tag_key));
            std::size_t index = 0;
            if (!map->begin_value() || !read_name(reader, tags, index)) return false;
            tag = index;
            continue;
        }
        // The key is copied because its view may lie in the reader's scratch buffer, which
        // skipping a nested object can overwrite.
        TextMembers::Member member{std::string(key), reader.offset(), 0};
        if (!map->begin_value()) return false;
        member.value_start = reader.offset();
        if (!reader.skip_value()) return false;
        out.members.push_back(std::move(member));
    }
    out.end = reader.offset();
    return step == 0;
}

int ReplayMap::next_key(std::string_view& key) {
    if (index_ == members_.members.size()) {
        // Ends where the first pass ended, past the closing brace, and gives back the level that
        // the constructor took with reenter().
        reader_.seek(members_.end);
        reader_.leave();
        return 0;
    }
    const auto& member = members_.members[index_++];
    key = member.key;
    // Places the cursor after the key, so an error about the key gets its position.
    reader_.seek(member.key_end);
    return 1;
}

}  // namespace ruvo::json::detail
