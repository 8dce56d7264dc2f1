#include "skins/player_search_records.hpp"

#include "core/json/json.hpp"

namespace ruvo::skins::search {
namespace player_search_records_detail {

template <class T>
Result<T> read_document(std::string_view text) {
    json::TextReader reader(text);
    reader.count_skipped_levels();
    T out{};
    if (!json::read_at(reader, out) || !reader.end_of_document()) return fail(reader.error());
    return out;
}

}  // namespace player_search_records_detail

Result<UsernameLookup> read_username_lookup(std::string_view text) {
    return player_search_records_detail::read_document<UsernameLookup>(text);
}

Result<SessionProfileResp> read_session_profile_resp(std::string_view text) {
    return player_search_records_detail::read_document<SessionProfileResp>(text);
}

Result<TexturesPayload> read_textures_payload(std::string_view text) {
    return player_search_records_detail::read_document<TexturesPayload>(text);
}

std::string skin_variant_of(const std::optional<TextureMetadata>& metadata) {
    return metadata && metadata->model == "slim" ? "slim" : "classic";
}

}  // namespace ruvo::skins::search
