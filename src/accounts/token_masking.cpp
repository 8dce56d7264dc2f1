/*
 * Hides token values in answer bodies, given as text or as parsed JSON. For text, a walk over the
 * JSON notes the byte range of each value to hide and a second step rebuilds the body around those
 * ranges; a body that is not one whole JSON document is handled as form pairs instead.
 * names_a_token makes the decision in all of these ways.
 */
#include "accounts/token_masking.hpp"

#include <utility>
#include <vector>

#include "core/json/text_reader.hpp"
#include "core/text/utf8.hpp"

namespace ruvo::accounts {
namespace token_masking_detail {

using Span = std::pair<std::size_t, std::size_t>;  // [begin, end) of a value to hide

// Walks one JSON value, noting the spans of token members' values; false when the text is not
// JSON (or nests beyond the reader's limit).
bool collect_token_values(json::TextReader& reader, std::vector<Span>& spans) {
    const json::Kind kind = reader.kind();
    if (kind == json::Kind::bad) return false;
    if (kind != json::Kind::object && kind != json::Kind::array) return reader.skip_value();
    if (!reader.enter()) return false;
    bool first = true;
    int step = 0;
    if (kind == json::Kind::array) {
        while ((step = reader.next_element(first)) > 0) {
            if (!collect_token_values(reader, spans)) return false;
        }
    } else {
        std::string_view key;
        while ((step = reader.next_key(first, key)) > 0) {
            // Judged before the reader moves on, so the view in `key` is not needed afterwards.
            const bool secret = names_a_token(key);
            if (!reader.colon()) return false;
            if (!secret) {
                if (!collect_token_values(reader, spans)) return false;
                continue;
            }
            if (reader.kind() == json::Kind::bad) return false;
            const auto begin = reader.offset();
            // The value is skipped whole, not walked, so an object or array under a token name
            // becomes one span and spans never nest.
            if (!reader.skip_value()) return false;
            spans.emplace_back(begin, reader.offset());
        }
    }
    reader.leave();
    // Zero is the regular end of the container; a negative step is an error in the text.
    return step == 0;
}

// Needs the spans in ascending order without overlap, as the walk yields them. For
// {"token":"ab","x":1} the span is [9, 13), and the result is {"token":"<hidden>","x":1}.
std::string replace_spans(std::string_view body, const std::vector<Span>& spans) {
    std::string out;
    std::size_t at = 0;
    for (const auto& [begin, end] : spans) {
        out.append(body.substr(at, begin - at));
        out.append("\"").append(hidden_value).append("\"");
        at = end;
    }
    out.append(body.substr(at));
    return out;
}

// Turns a=1&access_token=xyz&b into a=1&access_token=<hidden>&b. A pair without "=" is copied as
// it is, and empty pairs keep their "&".
std::string mask_form_pairs(std::string_view body) {
    std::string out;
    for (bool first = true;; first = false) {
        const auto amp = body.find('&');
        const auto pair = body.substr(0, amp);
        const auto eq = pair.find('=');
        if (!first) out.push_back('&');
        if (eq != std::string_view::npos && names_a_token(pair.substr(0, eq))) {
            out.append(pair.substr(0, eq + 1)).append(hidden_value);
        } else {
            out.append(pair);
        }
        if (amp == std::string_view::npos) return out;
        body.remove_prefix(amp + 1);
    }
}

}  // namespace token_masking_detail

// The match is on any part of the name, so "accessToken" is hidden, and "TokenType" as well.
bool names_a_token(std::string_view name) {
    return core::to_lower_ascii(name).find("token") != std::string::npos;
}

std::string mask_token_members(std::string_view body) {
    json::TextReader reader(body);
    std::vector<token_masking_detail::Span> spans;
    if (token_masking_detail::collect_token_values(reader, spans) && reader.end_of_document()) {
        return token_masking_detail::replace_spans(body, spans);
    }
    return token_masking_detail::mask_form_pairs(body);
}

void mask_token_members(nlohmann::json& value) {
    if (value.is_array()) {
        for (auto& element : value) mask_token_members(element);
        return;
    }
    if (!value.is_object()) return;
    for (auto& [key, member] : value.items()) {
        if (names_a_token(key)) {
            // The old value is replaced whatever its type. No key is added or removed, so the
            // iteration stays valid.
            member = std::string(hidden_value);
        } else {
            mask_token_members(member);
        }
    }
}

}  // namespace ruvo::accounts
