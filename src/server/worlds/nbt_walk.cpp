/*
 * Reads NBT bytes once from front to back and writes the seed, level name, data version and game
 * rules it meets into the caller's metadata. The walk starts at the root compound and recurses
 * through one dispatcher on the tag type, which passes readable values with their dotted path to a
 * matcher and steps over the rest. The read position and the tag budget are shared by the whole
 * recursion, so a tag must consume exactly its own bytes or what follows is misread. Values are
 * stored as they are found, so a walk that fails later leaves the earlier ones set.
 */
#include "server/worlds/nbt_walk.hpp"

#include <charconv>
#include <cstdint>
#include <string>

#include "core/text/utf8.hpp"

namespace ruvo::server {

namespace {

constexpr std::string_view truncated_text = "Truncated world metadata.";
constexpr std::string_view complexity_text = "World metadata exceeds its complexity limit.";
constexpr std::string_view array_limit_text = "World metadata array exceeds its limit.";
// A game rule whose name or value is longer than this is dropped without failing the walk: 127
// bytes are kept, 128 are not.
constexpr std::size_t max_rule_bytes = 127;

// These are the type bytes of the NBT format, compared directly with the input, so they cannot be
// renumbered.
enum Tag : std::uint8_t {
    tag_end = 0, tag_byte = 1, tag_short = 2, tag_int = 3, tag_long = 4, tag_float = 5, tag_double = 6,
    tag_byte_array = 7, tag_string = 8, tag_list = 9, tag_compound = 10, tag_int_array = 11, tag_long_array = 12,
};

class NbtWalk {
public:
    NbtWalk(std::string_view bytes, NbtKind kind, WorldMetadata& metadata)
        : bytes_(bytes), kind_(kind), metadata_(metadata) {}

    // The root's name is read only to move past it and stays out of the path, so a child `Data`
    // holding `LevelName` is matched as `Data.LevelName`.
    Result<void> root() {
        if (bytes_.empty()) return fail(std::string(truncated_text));
        if (std::uint8_t(bytes_[0]) != tag_compound) return fail("World metadata is missing its root compound.");
        at_ = 1;
        std::string_view name;
        if (!take_string(name)) return fail(std::string(truncated_text));
        std::string path;
        return tag(tag_compound, path, 0);
    }

private:
    bool take(std::size_t count, std::string_view& out) {
        // `at_` never passes the end, so the subtraction cannot wrap.
        if (bytes_.size() - at_ < count) return false;
        out = bytes_.substr(at_, count);
        at_ += count;
        return true;
    }
    template <class Unsigned>
    bool take_unsigned(Unsigned& out) {
        std::string_view raw;
        if (!take(sizeof(Unsigned), raw)) return false;
        out = 0;
        // The most significant byte comes first: 0x01 0x2C gives (1 << 8) | 0x2C = 300. The cast
        // to an unsigned byte keeps a char of 0x80 or above from sign-extending over the bits
        // already read.
        for (const char c : raw) out = Unsigned((out << 8) | std::uint8_t(c));
        return true;
    }
    bool take_string(std::string_view& out) {
        std::uint16_t length = 0;
        return take_unsigned(length) && take(length, out);
    }
    bool skip(std::uint64_t count) {
        if (bytes_.size() - at_ < count) return false;
        at_ += std::size_t(count);
        return true;
    }

    static void append_text(std::string& out, std::string_view raw) {
        if (core::is_valid_utf8(raw)) out += raw;
        else out += core::decode_utf8_lossy(raw);
    }

    Result<void> tag(std::uint8_t type, std::string& path, unsigned depth) {
        // The root is at depth 0, so 48 levels below it pass and the 49th fails. The budget counts
        // list elements too, which bounds the work whatever the shape of the nesting.
        if (depth > nbt_max_depth || budget_ == 0) return fail(std::string(complexity_text));
        --budget_;
        switch (type) {
            case tag_byte: return integer<std::uint8_t, std::int8_t>(path, true);
            case tag_short: return integer<std::uint16_t, std::int16_t>(path, false);
            case tag_int: return integer<std::uint32_t, std::int32_t>(path, false);
            case tag_long: return integer<std::uint64_t, std::int64_t>(path, false);
            case tag_float: return skip(4) ? Result<void>{} : fail(std::string(truncated_text));
            case tag_double: return skip(8) ? Result<void>{} : fail(std::string(truncated_text));
            case tag_byte_array: return array(1);
            case tag_int_array: return array(4);
            case tag_long_array: return array(8);
            case tag_string: {
                std::string_view raw;
                if (!take_string(raw)) return fail(std::string(truncated_text));
                if (might_match(path)) {
                    std::string value;
                    append_text(value, raw);
                    apply(path, value, value);
                }
                return {};
            }
            case tag_list: return list(depth);
            case tag_compound: return compound(path, depth);
            default: return fail("Invalid world metadata tag.");
        }
    }

    template <class Unsigned, class Signed>
    Result<void> integer(const std::string& path, bool is_byte) {
        Unsigned raw = 0;
        if (!take_unsigned(raw)) return fail(std::string(truncated_text));
        if (!might_match(path)) return {};
        const std::string value = std::to_string(static_cast<Signed>(raw));
        // The cast above restored the sign, so byte 0xFF is "-1". As a rule value a byte reads as
        // a boolean: 0 gives "false", 1 and -1 give "true". Wider integers keep their digits.
        apply(path, value, is_byte ? (value == "0" ? "false" : "true") : value);
        return {};
    }

    Result<void> array(std::uint64_t element_size) {
        std::uint32_t count = 0;
        if (!take_unsigned(count)) return fail(std::string(truncated_text));
        // Checked before the multiplication, so at most 16,000,000 bytes are skipped. A negative
        // length arrives here as a number above two billion and fails.
        if (count > nbt_max_elements) return fail(std::string(array_limit_text));
        if (!skip(count * element_size)) return fail(std::string(truncated_text));
        return {};
    }

    Result<void> list(unsigned depth) {
        std::uint8_t element_type = 0;
        std::uint32_t count = 0;
        if (!take_unsigned(element_type) || !take_unsigned(count)) return fail(std::string(truncated_text));
        if (count > nbt_max_elements) return fail(std::string(array_limit_text));
        // End tags have no payload to read, so only an empty list may declare them as its element
        // type.
        if (element_type == tag_end && count > 0) return fail("Invalid world metadata list.");
        std::string element_path;  // list elements are matched from their own children on
        for (std::uint32_t i = 0; i < count; ++i) {
            element_path.clear();
            if (auto done = tag(element_type, element_path, depth + 1); !done) return done;
        }
        return {};
    }

    Result<void> compound(std::string& path, unsigned depth) {
        const std::size_t own_length = path.size();
        while (true) {
            std::uint8_t child = 0;
            if (!take_unsigned(child)) return fail(std::string(truncated_text));
            if (child == tag_end) break;
            std::string_view name;
            if (!take_string(name)) return fail(std::string(truncated_text));
            // The levels below append to this same string, so it is cut back before each child:
            // after `Data.LevelName` it returns to `Data` and then grows to `Data.RandomSeed`.
            path.resize(own_length);
            if (own_length > 0) path += '.';
            append_text(path, name);
            if (auto done = tag(child, path, depth + 1); !done) return done;
        }
        path.resize(own_length);
        return {};
    }

    // Every rule's path starts with one of these, so other tags need no value text.
    static bool might_match(std::string_view path) { return path.starts_with("Data.") || path.starts_with("data."); }

    void set_rule(std::string_view name, const std::string& rule_value) {
        if (name.size() > max_rule_bytes || rule_value.size() > max_rule_bytes) return;
        // A rule met twice keeps the later value.
        metadata_.game_rules.insert_or_assign(std::string(name), rule_value);
    }

    // `value` is the plain text and `rule_value` the form used for game rules; they differ for
    // byte tags only. Paths below `Data.` are tried for every kind of file, those below `data.`
    // only for the matching kind.
    void apply(std::string_view path, const std::string& value, const std::string& rule_value) {
        if (kind_ == NbtKind::rules && path.starts_with("data.")) {
            const std::string_view name = path.substr(5);
            // Only direct children of `data` count as rules: `data.a` is stored as `a`, `data.a.b`
            // is left out.
            if (name.find('.') == std::string_view::npos) set_rule(name, rule_value);
        }
        if (kind_ == NbtKind::generation && path == "data.seed") metadata_.seed = value;
        if (path == "Data.LevelName") metadata_.level_name = value;
        // Both places fill the same field, so the one later in the bytes wins.
        if (path == "Data.RandomSeed" || path == "Data.WorldGenSettings.seed") metadata_.seed = value;
        if (path == "Data.DataVersion") metadata_.data_version = parse_int32(value);
        for (const std::string_view prefix : {std::string_view("Data.GameRules."), std::string_view("Data.game_rules.")}) {
            if (path.starts_with(prefix) && path.size() > prefix.size()) set_rule(path.substr(prefix.size()), rule_value);
        }
    }

    // The whole text must be a number in range: "+5" gives 5, while "12a", "+-5" and an empty text
    // give no value. The plus sign is removed by hand because `from_chars` does not accept one.
    static std::optional<std::int32_t> parse_int32(std::string_view text) {
        if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
        std::int32_t out = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
        if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
        return out;
    }

    // A view of the caller's buffer, which must outlive the walk.
    std::string_view bytes_;
    std::size_t at_ = 0;
    NbtKind kind_;
    WorldMetadata& metadata_;
    std::uint32_t budget_ = nbt_tag_budget;
};

}  // namespace

Result<void> walk_nbt(std::string_view inflated, NbtKind kind, WorldMetadata& metadata) {
    return NbtWalk(inflated, kind, metadata).root();
}

}  // namespace ruvo::server
