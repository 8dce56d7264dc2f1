#pragma once
// Records: the object form (keys by name) and the array form (fields by position), driven by
// the record's field table, from either source; and the writer into an ordered value.

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>

#include <nlohmann/json.hpp>

#include "core/json/codec.hpp"

namespace ruvo::json::detail {

// How a record is named in messages.
struct RecordName {
    std::string_view name;
    std::string_view union_name;  // set for an alternative of a tagged union

    std::string text() const;  // "struct Settings", "struct variant Command::AddMod"
    std::string with_elements(std::size_t count) const;  // "... with 3 elements"
};

// Calls fn(field, index) for each field in order while it returns true.
template <class Fields, class Fn>
bool every_field(const Fields& fields, Fn&& fn) {
    return std::apply(
        [&](const auto&... field) {
            [[maybe_unused]] std::size_t index = 0;
            return (fn(field, index++) && ...);
        },
        fields);
}

// Calls fn(field) for the field at `wanted`.
template <class Fields, class Fn>
bool at_field(const Fields& fields, std::size_t wanted, Fn&& fn) {
    return std::apply(
        [&](const auto&... field) {
            [[maybe_unused]] std::size_t index = 0;
            bool result = false;
            static_cast<void>(((index++ == wanted && (result = fn(field), true)) || ...));
            return result;
        },
        fields);
}

template <class Src, class R, class F>
bool read_field(Src& src, R& out, const F& field) {
    return Codec<typename F::Member>::read(src, out.*field.member);
}

// Gives a field its value when absent, or fails when it has none.
template <class Src, class R, class F, class Message>
bool absent_field(Src& src, R& out, const F& field, Message&& message) {
    using M = typename F::Member;
    using A = decltype(field.absent);
    if constexpr (F::required) {
        return src.fail(message());
    } else if constexpr (std::is_same_v<A, AbsentEmpty>) {
        out.*field.member = M{};
    } else if constexpr (requires(const A& a) { a.make(); }) {
        out.*field.member = field.absent.make();
    } else {
        out.*field.member = M(field.absent.value);
    }
    return true;
}

template <class Map, class R, class... Fs>
bool read_object_form(Map& map, R& out, const Record<R, Fs...>& table) {
    const auto keys = table.keys();
    std::array<bool, sizeof...(Fs)> seen{};
    std::string_view key;
    int step = 0;
    while ((step = map.next_key(key)) > 0) {
        const auto found = std::find(keys.begin(), keys.end(), key);
        if (found == keys.end()) {
            if (table.unknown == Unknown::deny) return map.fail(unknown_field_text(key, keys));
            if (!map.skip_value()) return false;
            continue;
        }
        const auto index = static_cast<std::size_t>(found - keys.begin());
        if (seen[index] && table.duplicates == Duplicates::error) return map.fail(duplicate_field_text(key));
        seen[index] = true;
        if (!map.begin_value()) return false;
        if (!at_field(table.fields, index, [&](const auto& f) { return read_field(map.value(), out, f); })) {
            return false;
        }
    }
    if (step < 0) return false;
    // Only after the whole object, so that a fault inside it is reported first.
    return every_field(table.fields, [&](const auto& f, std::size_t index) {
        return seen[index] || absent_field(map, out, f, [&] { return missing_field_text(f.key); });
    });
}

// Reads fields by position; `closed` tells that the array ended before the last field.
template <class Seq, class R, class... Fs>
bool read_array_form(Seq& seq, R& out, const Record<R, Fs...>& table, const RecordName& name,
                     bool& closed) {
    closed = false;
    return every_field(table.fields, [&](const auto& f, std::size_t index) {
        if (!closed) {
            const int step = seq.next();
            if (step < 0) return false;
            if (step > 0) return read_field(seq.element(), out, f);
            closed = true;
        }
        const auto message = [&] { return invalid_length_text(index, name.with_elements(sizeof...(Fs))); };
        return f.required_in_array ? seq.fail(message()) : absent_field(seq, out, f, message);
    });
}

template <class Src, class R, class... Fs>
bool read_record(Src& src, R& out, const Record<R, Fs...>& table, const RecordName& name) {
    const Kind kind = src.kind();
    if (kind == Kind::object) {
        auto map = open_map(src);
        return map && read_object_form(*map, out, table);
    }
    if (kind == Kind::array && table.array_form) {
        auto seq = open_seq(src);
        bool closed = false;
        return seq && read_array_form(*seq, out, table, name, closed) &&
               (closed || seq->close_record_array(sizeof...(Fs)));
    }
    return src.expected(kind, name.text());
}

template <class M>
bool omitted(const WriteAlways&, const M&) { return false; }
template <class M>
bool omitted(const OmitIfNone&, const M& value) { return !value.has_value(); }
template <class V, class M>
bool omitted(const OmitIfEqual<V>& policy, const M& value) { return value == policy.value; }
template <class P, class M>
bool omitted(const OmitIf<P>& policy, const M& value) { return std::invoke(policy.predicate, value); }

// Appends the fields that are written, in declared order.
template <class R, class... Fs>
void write_fields(nlohmann::ordered_json& out, const R& value, const Record<R, Fs...>& table) {
    every_field(table.fields, [&](const auto& f, std::size_t) {
        const auto& member = value.*f.member;
        using M = std::remove_cvref_t<decltype(member)>;
        if (!omitted(f.write, member)) out.emplace(std::string(f.key), Codec<M>::write(member));
        return true;
    });
}

template <class T>
    requires IsRecord<T>
struct Codec<T> {
    template <class Src>
    static bool read(Src& src, T& out) {
        return read_record(src, out, table_of<T>, RecordName{table_of<T>.name, {}});
    }
    static nlohmann::ordered_json write(const T& value) {
        auto out = nlohmann::ordered_json::object();
        write_fields(out, value, table_of<T>);
        return out;
    }
};

}  // namespace ruvo::json::detail
