#pragma once
// Strict JSON records: one declarative table per record drives the text reader (errors with
// " at line L column C"), the value reader (an already parsed ordered_json, no positions) and
// the writer (keys in declared order). A record declares its table next to its struct, found
// by argument-dependent lookup:
//
//     constexpr auto json_fields(json::For<GameInstance>) {
//         return json::record<GameInstance>("GameInstance",
//             json::field("id", &GameInstance::id),                        // required
//             json::field("name", &GameInstance::name).or_value("main"),   // value when absent
//             json::field("note", &GameInstance::note).omit_if_none());    // std::optional
//     }
//
// then json::read_text<GameInstance>(text), json::read_value<GameInstance>(value) and
// json::write_record_pretty(instance). Per record: .last_wins() for repeated keys,
// .deny_unknown() for unknown keys, .object_only() to refuse the array form. String enums
// declare json_variants(json::For<E>) returning json::variants<E>({{"a", E::a}, ...});
// internally tagged unions over a std::variant return json::tagged<U>("U", "op",
// json::alternative<A>("a"), ...) from json_fields, each alternative having its own table.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/json/dump.hpp"
#include "core/json/schema.hpp"
#include "core/json/tagged_codec.hpp"
#include "core/json/text_reader.hpp"
#include "core/result.hpp"

namespace ruvo::json {

// What the depth limit counts: the values read, or every value of the document, the ones a
// record skips included (for answers from outside, whose whole nesting must stay bounded).
enum class DepthLimit { read_values, whole_document };

// A whole document: one value with optional white space around it, read straight into T.
template <class T>
Result<T> read_text(std::string_view text, DepthLimit limit = DepthLimit::read_values) {
    TextReader reader(text);
    if (limit == DepthLimit::whole_document) reader.count_skipped_levels();
    T out{};
    if (!detail::Codec<T>::read(reader, out) || !reader.end_of_document()) return fail(reader.error());
    return out;
}

// One value at the reader's position, leaving the reader just after it; the reason of a
// failure is in reader.error().
template <class T>
bool read_at(TextReader& reader, T& out) {
    return detail::Codec<T>::read(reader, out);
}

template <class T>
Result<T> read_value(const nlohmann::ordered_json& value) {
    std::string error;
    detail::ValueSource source(&value, &error);
    T out{};
    if (!detail::Codec<T>::read(source, out)) return fail(std::move(error));
    return out;
}

template <class T>
nlohmann::ordered_json to_json_value(const T& value) {
    return detail::Codec<T>::write(value);
}

template <class T>
std::string write_record_pretty(const T& value) {
    return dump_pretty(to_json_value(value));
}

template <class T>
std::string write_record_compact(const T& value) {
    return dump_compact(to_json_value(value));
}

}  // namespace ruvo::json
