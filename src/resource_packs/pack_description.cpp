/*
 * Turns a pack's description, which may be a plain string or nested JSON, into one line of
 * readable text. description_text walks the JSON and gathers the raw text; clean_description then
 * filters such text in one pass over code points, so the length limit counts characters and not
 * bytes. Raw text from the first still carries formatting codes until the second has run.
 */
#include "resource_packs/pack_description.hpp"

#include <nlohmann/json.hpp>

#include "core/text/utf8.hpp"

namespace ruvo::resource_packs {

namespace pack_description_detail {

constexpr char32_t formatting_mark = U'\u00A7';

bool is_dropped_control(char32_t c) {
    return (c < 0x20 && c != U'\t' && c != U'\n') || (c >= 0x7F && c <= 0x9F);
}

// Calls back into description_text, so members may be nested; a missing member counts as empty
// text.
std::string text_of_member(const nlohmann::ordered_json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? std::string() : description_text(*found);
}

}  // namespace pack_description_detail

using namespace pack_description_detail;

std::string description_text(const nlohmann::ordered_json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_array()) {
        std::string joined;
        for (const auto& element : value) joined += description_text(element);
        return joined;
    }
    if (value.is_object()) {
        std::string text = text_of_member(value, "text") + text_of_member(value, "extra");
        if (text.empty()) text = text_of_member(value, "translate");
        return text;
    }
    return {};
}

std::string clean_description(std::string_view text) {
    const auto characters = core::decode_utf8(core::decode_utf8_lossy(text)).value_or(std::u32string{});
    std::u32string folded;
    bool pending_blank = false;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const char32_t c = characters[i];
        if (c == formatting_mark) {
            ++i;  // the formatting code's own character goes with it
        } else if (is_dropped_control(c)) {
            // carriage returns and the like vanish and join their neighbours
        } else if (core::is_unicode_white_space(c)) {
            // A blank is only remembered here and written before the next kept character, so
            // leading and trailing runs never reach the output: "  a \n b " becomes "a b".
            pending_blank = !folded.empty();
        } else {
            if (pending_blank) folded.push_back(U' ');
            pending_blank = false;
            folded.push_back(c);
        }
    }
    // Exactly 280 characters stay whole; 281 are cut to 280 and get the ellipsis.
    const bool cut = folded.size() > max_description_characters;
    if (cut) folded.resize(max_description_characters);
    std::string out;
    for (const char32_t c : folded) core::append_utf8(out, c);
    if (cut) out += "\u2026";
    return out;
}

}  // namespace ruvo::resource_packs
