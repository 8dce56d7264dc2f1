/*
 * Reads a union in two stages: the tag is resolved to an index into the table, then
 * with_alternative turns that run-time index into a static type whose record table reads the
 * remaining members. The two read_tagged overloads differ in how they find the tag in an object,
 * but share the code for the array form and for the alternative's members. Writing goes the other
 * way, from the held type to its tag, followed by the fields in declared order.
 */
#pragma once
// Internally tagged unions: an object whose member `tag_key` names the alternative, beside the
// alternative's own fields, or an array holding the tag and then the fields by position.

#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/json/record_codec.hpp"

namespace ruvo::json::detail {

// Calls fn(std::type_identity<A>) for the alternative at `wanted`.
template <class... As, class Fn>
bool with_alternative(std::size_t wanted, Fn&& fn) {
    // The fold stops at the matching index even when fn fails, because the comma expression yields
    // true whatever fn returned; `result` carries fn's answer out. With wanted = 1, the first type
    // only advances the index, the second is passed to fn, and later ones are not visited. An
    // index beyond the list gives false.
    std::size_t index = 0;
    bool result = false;
    ((index++ == wanted && (result = fn(std::type_identity<As>{}), true)) || ...);
    return result;
}

template <class U, class... As>
std::string union_expectation(const Tagged<U, As...>& table) {
    return fmt::format("internally tagged enum {}", table.name);
}

template <class A, class U, class... As>
RecordName alternative_name(const Tagged<U, As...>& table) {
    return {table_of<A>.name, table.name};
}

template <class Map, class U, class... As>
bool read_alternative_members(Map& map, U& out, std::size_t index, const Tagged<U, As...>&) {
    return with_alternative<As...>(index, [&](auto type) {
        using A = typename decltype(type)::type;
        // emplace discards what `out` held and starts from a fresh alternative; after a failed
        // read, `out` keeps that partly filled alternative.
        return read_object_form(map, out.template emplace<A>(), table_of<A>);
    });
}

// The array form counts its extra elements, unlike a plain record, whose text source stops
// at the first one.
template <class Seq, class U, class... As>
bool read_tagged_array(Seq& seq, U& out, const Tagged<U, As...>& table) {
    const int step = seq.next();
    if (step < 0) return false;
    if (step == 0) return seq.fail(missing_field_text(table.tag_key));
    std::size_t index = 0;
    if (!read_name(seq.element(), table.tags, index)) return false;
    return with_alternative<As...>(index, [&](auto type) {
        using A = typename decltype(type)::type;
        const auto& fields = table_of<A>;
        bool closed = false;
        if (!read_array_form(seq, out.template emplace<A>(), fields, alternative_name<A>(table), closed)) {
            return false;
        }
        // The tag is already consumed, so lengths count fields only: two fields followed by two
        // more elements report "invalid length 4, expected 2 elements in sequence". When `closed`
        // is set, the end has been seen and next() is not called again.
        std::size_t extra = 0;
        int next = 0;
        while (!closed && (next = seq.next()) > 0) {
            ++extra;
            if (!seq.skip_element()) return false;
        }
        if (next < 0) return false;
        if (extra == 0) return true;
        const std::size_t size = fields.size;
        return seq.fail(invalid_length_text(
            size + extra, fmt::format("{} element{} in sequence", size, size == 1 ? "" : "s")));
    });
}

template <class U, class... As>
bool read_tagged(TextReader& reader, U& out, const Tagged<U, As...>& table) {
    const Kind kind = reader.kind();
    if (kind == Kind::array) {
        auto seq = open_seq(reader);
        return seq && read_tagged_array(*seq, out, table);
    }
    if (kind != Kind::object) return reader.expected(kind, union_expectation(table));
    // Text is read forwards and the tag may follow other members, so the members are collected
    // first and replayed once the alternative is known.
    TextMembers members;
    std::optional<std::size_t> index;
    if (!collect_tagged_members(reader, table.tag_key, table.tags, members, index)) return false;
    if (!index) return reader.fail(missing_field_text(table.tag_key));
    ReplayMap map(reader, members);
    return read_alternative_members(map, out, *index, table);
}

template <class U, class... As>
bool read_tagged(ValueSource& source, U& out, const Tagged<U, As...>& table) {
    const Kind kind = source.kind();
    if (kind == Kind::array) {
        auto seq = open_seq(source);
        return read_tagged_array(*seq, out, table);
    }
    if (kind != Kind::object) return source.expected(kind, union_expectation(table));
    const auto& object = source.value();
    const auto tag = object.find(std::string(table.tag_key));
    if (tag == object.end()) return source.fail(missing_field_text(table.tag_key));
    ValueSource tag_source = source.at(*tag);
    std::size_t index = 0;
    if (!read_name(tag_source, table.tags, index)) return false;
    // The map is given the tag's key because the alternative's table does not list it, and
    // read_object_form would refuse it under deny_unknown().
    ValueMap map(source, table.tag_key);
    return read_alternative_members(map, out, index, table);
}

template <class U, class... As>
nlohmann::ordered_json write_tagged(const U& value, const Tagged<U, As...>& table) {
    auto out = nlohmann::ordered_json::object();
    // Counts the table entries before the held type, so `index` follows the order of the table,
    // which may differ from the variant's own.
    std::size_t index = 0;
    ((std::holds_alternative<As>(value) || (++index, false)) || ...);
    out.emplace(std::string(table.tag_key), table.tags[index]);
    std::visit([&](const auto& alternative) {
        write_fields(out, alternative, table_of<std::remove_cvref_t<decltype(alternative)>>);
    }, value);
    return out;
}

template <class T>
    requires IsTagged<T>
struct Codec<T> {
    template <class Src>
    static bool read(Src& src, T& out) { return read_tagged(src, out, table_of<T>); }
    static nlohmann::ordered_json write(const T& value) { return write_tagged(value, table_of<T>); }
};

}  // namespace ruvo::json::detail
