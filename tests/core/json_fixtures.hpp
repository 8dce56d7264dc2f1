/*
 * Declares sample types for the reader and writer, each with a json_fields or json_variants
 * overload that the library calls find through For<T>. The order of the field() calls is also the
 * order of positions in a record's array form, so moving one changes what the array tests read.
 * The helpers at the end turn a read into a message or a value, from text directly and from a
 * parsed nlohmann value. Tests compare the two sources through them, dropping the position that
 * only text can give.
 */
#pragma once
// Small records for the JSON tests, one for each shape the launcher's records take.

#include <cstdint>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/json/json.hpp"

namespace ruvo::json::fixtures {

enum class Mode { reactive, custom, video };

// Names match by exact case, so "Video" is an unknown variant. The fault message lists them in
// this order.
constexpr auto json_variants(For<Mode>) {
    return variants<Mode>({{"reactive", Mode::reactive}, {"custom", Mode::custom}, {"video", Mode::video}});
}

struct Group {
    std::string id;
    std::string name;
    std::vector<std::string> items;
    bool operator==(const Group&) const = default;
};

// Only items has an absent value, so ["g", "G"] is a whole Group in array form while ["x"] fails
// with length 1 of 3.
constexpr auto json_fields(For<Group>) {
    return record<Group>("Group", field("id", &Group::id), field("name", &Group::name),
                         field("items", &Group::items).or_empty());
}

// Used both as the absent value of Profile's group and as the test for leaving it out, so the two
// cannot drift apart.
inline Group default_group() { return {"all", "All", {}}; }

// Shaped like the settings: absent values before the first required field, at position 3.
struct Profile {
    std::string style;
    std::optional<std::string> version;
    // This initializer and that of mode differ from the absent values in json_fields (true and
    // reactive). A test that sees those values therefore knows they came from the field table and
    // not from a default-constructed Profile.
    bool video = false;
    std::uint32_t ram_gb = 0;
    std::map<std::string, std::string> jvm_args;
    std::map<std::string, nlohmann::ordered_json> options;
    Group group;
    Mode mode = Mode::custom;
    std::int32_t shift = 0;
    std::optional<std::uint32_t> java;
    bool operator==(const Profile&) const = default;
};

constexpr auto json_fields(For<Profile>) {
    return record<Profile>(
        "Profile",
        field("style", &Profile::style).or_value("frosted"),
        field("version", &Profile::version).omit_if_none(),
        field("video", &Profile::video).or_value(true),
        field("ram_gb", &Profile::ram_gb),
        field("jvm_args", &Profile::jvm_args).or_empty(),
        field("options", &Profile::options).or_empty(),
        field("group", &Profile::group).or_call(default_group).omit_if([](const Group& g) {
            // The comparison covers id, name and items, so a group that keeps the id "all" but
            // holds items does not count as the default.
            return g == default_group();
        }),
        field("mode", &Profile::mode).or_value(Mode::reactive),
        field("shift", &Profile::shift).or_value(0).omit_if_equal(0),
        field("java", &Profile::java));
}

// Shaped like the game instance list: every field required.
struct Instance {
    std::string id;
    std::string name;
    std::string path;
    bool operator==(const Instance&) const = default;
};

constexpr auto json_fields(For<Instance>) {
    return record<Instance>("Instance", field("id", &Instance::id), field("name", &Instance::name),
                            field("path", &Instance::path));
}

struct Instances {
    std::string active_id;
    std::vector<Instance> instances;
    bool operator==(const Instances&) const = default;
};

constexpr auto json_fields(For<Instances>) {
    return record<Instances>("Instances", field("active_id", &Instances::active_id),
                             field("instances", &Instances::instances));
}

// The other record modes: unknown keys refused, repeated keys taken last, no array form.
struct Strict {
    std::string name;
    std::uint32_t count = 0;
    bool operator==(const Strict&) const = default;
};

// With these modes {"name": "a", "count": 1, "name": "b"} reads as {"b", 1}, an extra key is a
// fault, and ["a", 1] is refused as a sequence.
constexpr auto json_fields(For<Strict>) {
    return record<Strict>("Strict", field("name", &Strict::name), field("count", &Strict::count))
        .deny_unknown()
        .last_wins()
        .object_only();
}

// An internally tagged union, like the crash-fix operations.
struct SetRam {
    std::uint32_t value = 0;
    bool operator==(const SetRam&) const = default;
};
struct AddMod {
    std::string slug;
    std::optional<std::string> title;
    bool enabled = true;
    std::optional<std::string> version_id;
    bool operator==(const AddMod&) const = default;
};
// Has no members, so two of them are equal in every case and a comparison of commands rests on the
// alternative alone.
struct ClearCache {
    bool operator==(const ClearCache&) const = default;
};
struct ClearNatives {
    std::optional<std::string> version_id;
    bool operator==(const ClearNatives&) const = default;
};
using Command = std::variant<SetRam, AddMod, ClearCache, ClearNatives>;

constexpr auto json_fields(For<SetRam>) { return record<SetRam>("SetRam", field("value", &SetRam::value)); }
constexpr auto json_fields(For<AddMod>) {
    return record<AddMod>("AddMod", field("slug", &AddMod::slug), field("title", &AddMod::title),
                          field("enabled", &AddMod::enabled).or_value(true),
                          field("version_id", &AddMod::version_id));
}
// An empty field list still reads an object with further keys: a version_id beside the tag is
// skipped, since deny_unknown is not set.
constexpr auto json_fields(For<ClearCache>) { return record<ClearCache>("ClearCache"); }
// By key, version_id may be missing and reads as none. By position it must be there, so
// ["clear_natives_cache"] fails with length 0.
constexpr auto json_fields(For<ClearNatives>) {
    return record<ClearNatives>("ClearNatives",
                                field("version_id", &ClearNatives::version_id).required_by_position());
}
// The texts here are what the tag holds, while the record names such as "SetRam" appear in
// messages. An unknown tag's message lists the texts in this order.
constexpr auto json_fields(For<Command>) {
    return tagged<Command>("Command", "op", alternative<SetRam>("set_ram_gb"), alternative<AddMod>("add_mod"),
                           alternative<ClearCache>("clear_cache"),
                           alternative<ClearNatives>("clear_natives_cache"));
}

// The message of reading `text` as T, or "" when it reads.
template <class T>
std::string text_error(std::string_view text) {
    const auto result = read_text<T>(text);
    return result ? "" : result.error();
}

// The same through nlohmann's parser and the value reader.
template <class T>
std::string value_error(std::string_view text) {
    // The parse throws on malformed JSON before the value reader runs, so pass only well-formed
    // text here.
    const auto result = read_value<T>(nlohmann::ordered_json::parse(text));
    return result ? "" : result.error();
}

// Reads `text` from both sources and expects the same value from each.
template <class T>
T read_both(std::string_view text) {
    const auto from_text = read_text<T>(text);
    const auto from_value = read_value<T>(nlohmann::ordered_json::parse(text));
    EXPECT_TRUE(from_text) << text << ": " << from_text.error();
    EXPECT_TRUE(from_value) << text << ": " << from_value.error();
    // EXPECT_TRUE records a failure and goes on, so this return keeps the lines below from
    // dereferencing a failed result.
    if (!from_text || !from_value) return T{};
    EXPECT_TRUE(*from_text == *from_value) << text;
    return *from_text;
}

inline std::string without_position(const std::string& message) {
    static const std::regex position(" at line [0-9]+ column [0-9]+$");
    return std::regex_replace(message, position, "");
}

}  // namespace ruvo::json::fixtures
