#include "skins/skin_head_records.hpp"

#include "core/json/json.hpp"

namespace ruvo::skins::head {
namespace skin_head_records_detail {

template <class T>
Result<T> read_document(std::string_view text) {
    json::TextReader reader(text);
    reader.count_skipped_levels();
    T out{};
    if (!json::read_at(reader, out) || !reader.end_of_document()) return fail(reader.error());
    return out;
}

}  // namespace skin_head_records_detail

Result<McProfileSkins> read_profile_skins(std::string_view text) {
    return skin_head_records_detail::read_document<McProfileSkins>(text);
}

Result<SessionProfile> read_session_profile(std::string_view text) {
    return skin_head_records_detail::read_document<SessionProfile>(text);
}

Result<TexturesPayload> read_textures_payload(std::string_view text) {
    return skin_head_records_detail::read_document<TexturesPayload>(text);
}

}  // namespace ruvo::skins::head
