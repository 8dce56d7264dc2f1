#pragma once
// The declarative tables that describe a record (or a string enum, or a tagged union) to the
// reader and the writer. See core/json/json.hpp for how a record declares its table.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

namespace ruvo::json {

// The argument through which json_fields() / json_variants() are found for a type.
template <class T>
struct For {};

// A key given twice in one object of a text source.
enum class Duplicates { error, last_wins };
// A key that names no field.
enum class Unknown { skip, deny };

namespace detail {

template <class T>
inline constexpr bool is_optional_v = false;
template <class T>
inline constexpr bool is_optional_v<std::optional<T>> = true;

// What a missing field becomes.
struct Required {};
struct AbsentEmpty {};
template <class V>
struct AbsentValue {
    V value;
};
template <class F>
struct AbsentCall {
    F make;
};

// When the writer leaves a field out.
struct WriteAlways {};
struct OmitIfNone {};
template <class V>
struct OmitIfEqual {
    V value;
};
template <class F>
struct OmitIf {
    F predicate;
};

}  // namespace detail

template <class R, class M, class Absent, class Write>
struct Field {
    using Owner = R;
    using Member = M;

    std::string_view key;
    M R::*member;
    Absent absent{};
    Write write{};
    bool required_in_array = false;

    static constexpr bool required = std::is_same_v<Absent, detail::Required>;

    // A missing key, or a position behind the end of a short array, takes this value
    // (converted to the member's type), the result of `make()`, or an empty value.
    template <class V>
    constexpr auto or_value(V value) const { return with_absent(detail::AbsentValue<V>{value}); }
    template <class F>
    constexpr auto or_call(F make) const { return with_absent(detail::AbsentCall<F>{make}); }
    constexpr auto or_empty() const { return with_absent(detail::AbsentEmpty{}); }
    // The array form must still hold this field although the object form may leave it out.
    constexpr Field required_by_position() const {
        Field next = *this;
        next.required_in_array = true;
        return next;
    }

    // The writer leaves the key out when the optional holds nothing, when the value equals
    // `value`, or when `predicate(value)` holds.
    constexpr auto omit_if_none() const
        requires detail::is_optional_v<M>
    {
        return with_write(detail::OmitIfNone{});
    }
    template <class V>
    constexpr auto omit_if_equal(V value) const { return with_write(detail::OmitIfEqual<V>{value}); }
    template <class F>
    constexpr auto omit_if(F predicate) const { return with_write(detail::OmitIf<F>{predicate}); }

private:
    template <class A>
    constexpr Field<R, M, A, Write> with_absent(A next) const {
        return {key, member, next, write, required_in_array};
    }
    template <class W>
    constexpr Field<R, M, Absent, W> with_write(W next) const {
        return {key, member, absent, next, required_in_array};
    }
};

// A field read by its member's type. It is required unless the member is a std::optional,
// which a missing key leaves empty.
template <class R, class M>
constexpr auto field(std::string_view key, M R::*member) {
    using Absent = std::conditional_t<detail::is_optional_v<M>, detail::AbsentEmpty, detail::Required>;
    return Field<R, M, Absent, detail::WriteAlways>{key, member};
}

template <class R, class... Fs>
struct Record {
    using Type = R;
    static constexpr std::size_t size = sizeof...(Fs);

    std::string_view name;  // "Settings" reads "struct Settings" in messages
    std::tuple<Fs...> fields;
    Duplicates duplicates = Duplicates::error;
    Unknown unknown = Unknown::skip;
    bool array_form = true;  // the fields by position, in declared order

    constexpr Record last_wins() const {
        return with([](Record& r) { r.duplicates = Duplicates::last_wins; });
    }
    constexpr Record deny_unknown() const { return with([](Record& r) { r.unknown = Unknown::deny; }); }
    constexpr Record object_only() const { return with([](Record& r) { r.array_form = false; }); }

    constexpr std::array<std::string_view, size> keys() const {
        return std::apply([](const auto&... f) { return std::array<std::string_view, size>{f.key...}; },
                          fields);
    }

private:
    template <class Change>
    constexpr Record with(Change change) const {
        Record next = *this;
        change(next);
        return next;
    }
};

template <class R, class... Fs>
constexpr Record<R, Fs...> record(std::string_view name, Fs... fields) {
    static_assert((std::is_base_of_v<typename Fs::Owner, R> && ...), "a field of another record");
    static_assert(std::is_default_constructible_v<R>, "records are read into a fresh value");
    return {name, {fields...}};
}

// A string enum: the names in declared order and the value each stands for.
template <class E, std::size_t N>
struct Variants {
    std::array<std::string_view, N> names;
    std::array<E, N> values;
    bool one_key_object = false;

    // Also read {"name": null}, an object whose one key is the name; still written as the string.
    constexpr Variants or_one_key_object() const {
        Variants next = *this;
        next.one_key_object = true;
        return next;
    }
};

template <class E, std::size_t N>
constexpr Variants<E, N> variants(const std::pair<std::string_view, E> (&items)[N]) {
    Variants<E, N> table{};
    for (std::size_t i = 0; i < N; ++i) {
        table.names[i] = items[i].first;
        table.values[i] = items[i].second;
    }
    return table;
}

// An internally tagged union over a std::variant: the member `tag_key` names the alternative,
// whose own record table gives the other members.
template <class A>
struct Alternative {
    using Type = A;
    std::string_view tag;
};

template <class A>
constexpr Alternative<A> alternative(std::string_view tag) { return {tag}; }

template <class U, class... As>
struct Tagged {
    std::string_view name;  // "Command" reads "internally tagged enum Command" in messages
    std::string_view tag_key;
    std::array<std::string_view, sizeof...(As)> tags;
};

namespace detail {
template <class A, class U>
inline constexpr bool is_alternative_v = false;
template <class A, class... Ts>
inline constexpr bool is_alternative_v<A, std::variant<Ts...>> = (std::is_same_v<A, Ts> || ...);
}  // namespace detail

template <class U, class... As>
constexpr Tagged<U, As...> tagged(std::string_view name, std::string_view tag_key,
                                  Alternative<As>... alternatives) {
    static_assert((detail::is_alternative_v<As, U> && ...), "an alternative the variant does not hold");
    static_assert(sizeof...(As) == std::variant_size_v<U>, "every alternative needs a tag");
    return {name, tag_key, {alternatives.tag...}};
}

}  // namespace ruvo::json
