/*
 * Turns C++ values into JSON and back, with a Codec chosen for each type at compile time. On
 * reading, a codec typically asks the source for the kind of the next value, reports a mismatch on
 * that source, and otherwise fills the caller's object; containers hand their elements to the
 * codec of the element type. A false result means the read failed, and the target may then be
 * partly filled. Writing recurses the same way and returns an ordered_json value. Nested codecs
 * ask for the kind again, so kind() must not consume the value.
 */
#pragma once
// How each C++ type is read from a source (TextReader or ValueSource, through the same
// interface) and written to a value. One Codec per type; records, tagged unions and string
// enums find their tables through json_fields() / json_variants().

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/messages.hpp"
#include "core/json/schema.hpp"
#include "core/json/text_source.hpp"
#include "core/json/value_source.hpp"

namespace ruvo::json::detail {

// Has no definition, so a type without a specialization fails to compile instead of being read in
// some default way.
template <class T>
struct Codec;

template <class T>
concept HasFields = requires { json_fields(For<T>{}); };
template <class T>
concept HasVariants = requires { json_variants(For<T>{}); };

template <class T>
inline constexpr auto table_of = json_fields(For<T>{});
template <class T>
inline constexpr auto variants_of = json_variants(For<T>{});

template <class X>
inline constexpr bool is_record_table_v = false;
template <class R, class... Fs>
inline constexpr bool is_record_table_v<Record<R, Fs...>> = true;
template <class X>
inline constexpr bool is_tagged_table_v = false;
template <class U, class... As>
inline constexpr bool is_tagged_table_v<Tagged<U, As...>> = true;

// HasFields comes first because table_of<T> is ill-formed without a json_fields() for T. The
// variable is constexpr and so const; remove_cvref_t strips that, or the Record specialization
// above would not match.
template <class T>
concept IsRecord = HasFields<T> && is_record_table_v<std::remove_cvref_t<decltype(table_of<T>)>>;
template <class T>
concept IsTagged = HasFields<T> && is_tagged_table_v<std::remove_cvref_t<decltype(table_of<T>)>>;

// A string that must be one of `names`; gives its index.
template <class Src>
bool read_name(Src& src, std::span<const std::string_view> names, std::size_t& index) {
    const Kind kind = src.kind();
    if (kind != Kind::string) return src.expected(kind, "a string");
    std::string name;
    if (!src.read_string(name)) return false;
    // The match is exact, case included, and `index` becomes its position: with the names "on" and
    // "off", "off" gives 1.
    const auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end()) return src.fail(unknown_variant_text(name, names));
    index = static_cast<std::size_t>(found - names.begin());
    return true;
}

template <>
struct Codec<std::string> {
    template <class Src>
    static bool read(Src& src, std::string& out) {
        const Kind kind = src.kind();
        return kind == Kind::string ? src.read_string(out) : src.expected(kind, "a string");
    }
    static nlohmann::ordered_json write(const std::string& value) { return value; }
};

template <>
struct Codec<bool> {
    template <class Src>
    static bool read(Src& src, bool& out) {
        const Kind kind = src.kind();
        return kind == Kind::boolean ? src.read_bool(out) : src.expected(kind, "a boolean");
    }
    static nlohmann::ordered_json write(bool value) { return value; }
};

template <class I>
constexpr std::string_view integer_name() {
    // Indexed by the size in bytes less one: a 4-byte type takes entry 3, `u32` or `i32`. The
    // blanks stand for sizes of 3, 5, 6 and 7 bytes.
    constexpr std::string_view unsigned_names[] = {"u8", "u16", "", "u32", "", "", "", "u64"};
    constexpr std::string_view signed_names[] = {"i8", "i16", "", "i32", "", "", "", "i64"};
    return (std::is_unsigned_v<I> ? unsigned_names : signed_names)[sizeof(I) - 1];
}

template <class I>
    requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
struct Codec<I> {
    template <class Src>
    static bool read(Src& src, I& out) {
        const Kind kind = src.kind();
        if (kind != Kind::number) return src.expected(kind, integer_name<I>());
        Number number;
        return src.read_number(number) && convert(src, number, out);
    }
    static nlohmann::ordered_json write(I value) { return value; }

private:
    template <class Src>
    static bool convert(Src& src, const Number& number, I& out) {
        // A `break` means the value does not fit and leads to the shared error after the switch,
        // with `out` untouched.
        switch (number.type) {
        // Refused even when the value is whole, so no fraction is ever cut off silently.
        case Number::Type::floating_point:
            return src.fail(invalid_type_text(describe_number(number), integer_name<I>()));
        case Number::Type::unsigned_integer:
            // Compared as 64-bit unsigned, so the type's maximum is widened without loss: 300 for
            // `u8` exceeds 255 and is refused.
            if (number.unsigned_value > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) break;
            out = static_cast<I>(number.unsigned_value);
            return true;
        case Number::Type::negative_integer:
            // For an unsigned type this branch is not compiled, so negative numbers are refused.
            // For `i8`, -128 is taken and -129 is not.
            if constexpr (std::is_signed_v<I>) {
                if (number.negative_value < std::numeric_limits<I>::min()) break;
                out = static_cast<I>(number.negative_value);
                return true;
            }
            break;
        }
        return src.fail(invalid_value_text(number, integer_name<I>()));
    }
};

template <>
struct Codec<double> {
    template <class Src>
    static bool read(Src& src, double& out) {
        const Kind kind = src.kind();
        if (kind != Kind::number) return src.expected(kind, "f64");
        Number number;
        if (!src.read_number(number)) return false;
        switch (number.type) {
        // Integers above 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
        case Number::Type::unsigned_integer: out = static_cast<double>(number.unsigned_value); break;
        case Number::Type::negative_integer: out = static_cast<double>(number.negative_value); break;
        case Number::Type::floating_point: out = number.floating_value; break;
        }
        return true;
    }
    static nlohmann::ordered_json write(double value) { return value; }
};

// A 32-bit float, read from any number (rounded to the nearest float) and written as the double
// whose shortest text is the float's own shortest text: 0.01F is written "0.01".
template <>
struct Codec<float> {
    template <class Src>
    static bool read(Src& src, float& out) {
        // Checked here as well as in the double codec, so that the message names `f32`.
        const Kind kind = src.kind();
        if (kind != Kind::number) return src.expected(kind, "f32");
        double wide = 0.0;
        if (!Codec<double>::read(src, wide)) return false;
        out = static_cast<float>(wide);
        return true;
    }
    static nlohmann::ordered_json write(float value) { return shortest_float_as_double(value); }
};

// Held as parsed, of any kind.
template <>
struct Codec<nlohmann::ordered_json> {
    template <class Src>
    static bool read(Src& src, nlohmann::ordered_json& out) { return src.read_raw(out); }
    static nlohmann::ordered_json write(const nlohmann::ordered_json& value) { return value; }
};

// Null gives no value; anything else is read as T.
template <class T>
struct Codec<std::optional<T>> {
    template <class Src>
    static bool read(Src& src, std::optional<T>& out) {
        const Kind kind = src.kind();
        if (kind == Kind::bad) return false;
        if (kind == Kind::null) {
            out.reset();
            return src.read_null();
        }
        // A value already present is read into rather than replaced first; otherwise T must be
        // default-constructible.
        if (!out) out.emplace();
        return Codec<T>::read(src, *out);
    }
    // With an optional inside an optional, an empty inner one is also written as null and reads
    // back as an empty outer one.
    static nlohmann::ordered_json write(const std::optional<T>& value) {
        return value ? Codec<T>::write(*value) : nlohmann::ordered_json(nullptr);
    }
};

template <class T, class A>
struct Codec<std::vector<T, A>> {
    template <class Src>
    static bool read(Src& src, std::vector<T, A>& out) {
        const Kind kind = src.kind();
        if (kind != Kind::array) return src.expected(kind, "a sequence");
        auto seq = open_seq(src);
        if (!seq) return false;
        // Cleared only once the array is open, so a value of the wrong kind leaves the old
        // elements; an error halfway leaves those read so far.
        out.clear();
        int step = 0;
        // next() gives a positive step for an element, 0 at the end and a negative one on failure,
        // hence the check of `step` after the loop.
        while ((step = seq->next()) > 0) {
            // The new element is filled in place, so T needs a default constructor;
            // std::vector<bool> does not fit, as its elements are not real bool references.
            if (!Codec<T>::read(seq->element(), out.emplace_back())) return false;
        }
        return step == 0;
    }
    static nlohmann::ordered_json write(const std::vector<T, A>& values) {
        // A default-made ordered_json is null; array() makes an empty vector come out as [].
        auto out = nlohmann::ordered_json::array();
        for (const auto& value : values) out.push_back(Codec<T>::write(value));
        return out;
    }
};

// A pair is a two-element array, as a tuple is in JSON; a shorter or longer array is refused.
template <class A, class B>
struct Codec<std::pair<A, B>> {
    template <class Src>
    static bool read(Src& src, std::pair<A, B>& out) {
        constexpr std::string_view expectation = "a tuple of size 2";
        const Kind kind = src.kind();
        if (kind != Kind::array) return src.expected(kind, expectation);
        auto seq = open_seq(src);
        if (!seq) return false;
        int step = seq->next();
        // An early end is a length error that counts the elements seen; a negative step is the
        // source's own failure and gets no second message.
        if (step <= 0) return step == 0 ? seq->fail(invalid_length_text(0, expectation)) : false;
        if (!Codec<A>::read(seq->element(), out.first)) return false;
        step = seq->next();
        if (step <= 0) return step == 0 ? seq->fail(invalid_length_text(1, expectation)) : false;
        if (!Codec<B>::read(seq->element(), out.second)) return false;
        step = seq->next();
        // Reading stops at the third element, so the message says 3 however many follow.
        if (step > 0) return seq->fail(invalid_length_text(3, expectation));
        return step == 0;
    }
    static nlohmann::ordered_json write(const std::pair<A, B>& value) {
        // array() is spelled out because a plain brace list of two-element arrays that start with
        // strings becomes an object: (("x", 1), ("y", 2)) would turn into {"x": 1, "y": 2}.
        return nlohmann::ordered_json::array({Codec<A>::write(value.first), Codec<B>::write(value.second)});
    }
};

// Maps keyed by text, sorted or in insertion order; a repeated key keeps its last value.
template <class M>
struct MapCodec {
    using T = typename M::mapped_type;
    template <class Src>
    static bool read(Src& src, M& out) {
        const Kind kind = src.kind();
        if (kind != Kind::object) return src.expected(kind, "a map");
        auto map = open_map(src);
        if (!map) return false;
        out.clear();
        std::string_view key;
        int step = 0;
        while ((step = map->next_key(key)) > 0) {
            // `key` is only a view, so the name is copied before the source moves on to the value.
            std::string name(key);
            // A key seen before finds its existing entry and reads over it: {"a": 1, "a": 2} gives
            // a = 2 for a map of integers.
            if (!map->begin_value() || !Codec<T>::read(map->value(), out[std::move(name)])) return false;
        }
        return step == 0;
    }
    static nlohmann::ordered_json write(const M& values) {
        auto out = nlohmann::ordered_json::object();
        for (const auto& [key, value] : values) out[key] = Codec<T>::write(value);
        return out;
    }
};

template <class T, class C, class A>
struct Codec<std::map<std::string, T, C, A>> : MapCodec<std::map<std::string, T, C, A>> {};
// nlohmann's ordered_map derives from std::vector, but a specialization matches the exact type
// only, so it needs an entry of its own. Its lookup is a linear search, so the cost of reading
// grows with the square of the key count.
template <class T, class C, class A>
struct Codec<nlohmann::ordered_map<std::string, T, C, A>>
    : MapCodec<nlohmann::ordered_map<std::string, T, C, A>> {};

// {"name": null}: exactly one key, one of `names`, whose value is null.
template <class Src>
bool read_one_key_name(Src& src, std::span<const std::string_view> names, std::size_t& index) {
    auto map = open_map(src);
    if (!map) return false;
    std::string_view key;
    int step = map->next_key(key);
    if (step < 0) return false;
    if (step == 0) return map->fail(invalid_length_text(0, "a map with a single key"));
    const auto found = std::find(names.begin(), names.end(), key);
    if (found == names.end()) return map->fail(unknown_variant_text(key, names));
    // Set before the rest is checked, so `index` counts only when the function returns true.
    index = static_cast<std::size_t>(found - names.begin());
    if (!map->begin_value()) return false;
    auto& value = map->value();
    const Kind kind = value.kind();
    if (kind != Kind::null) return value.expected(kind, "unit");
    if (!value.read_null()) return false;
    // Asked once more after the value: a 0 here proves the key was the only one, so {"a": null,
    // "b": null} is refused.
    step = map->next_key(key);
    if (step < 0) return false;
    if (step > 0) return map->fail(invalid_type_text("map with more than one key", "a map with a single key"));
    return true;
}

template <class E>
    requires HasVariants<E>
struct Codec<E> {
    template <class Src>
    static bool read(Src& src, E& out) {
        std::size_t index = 0;
        // Only enums whose table sets one_key_object take {"name": null} beside "name"; for the
        // others this block is not compiled and read_name() accepts a string alone.
        if constexpr (variants_of<E>.one_key_object) {
            const Kind kind = src.kind();
            if (kind == Kind::object) {
                if (!read_one_key_name(src, variants_of<E>.names, index)) return false;
                out = variants_of<E>.values[index];
                return true;
            }
            if (kind != Kind::string && kind != Kind::bad) return src.expected(kind, "a string or map");
        }
        if (!read_name(src, variants_of<E>.names, index)) return false;
        // `names` and `values` run in parallel: the index found in one selects the entry of the
        // other.
        out = variants_of<E>.values[index];
        return true;
    }
    static nlohmann::ordered_json write(E value) {
        const auto& table = variants_of<E>;
        // The first match wins, so where two names share a value both can be read, but the earlier
        // one is written.
        const auto found = std::find(table.values.begin(), table.values.end(), value);
        if (found == table.values.end()) return nullptr;  // a value outside the table
        return table.names[static_cast<std::size_t>(found - table.values.begin())];
    }
};

}  // namespace ruvo::json::detail
