// The text reader and the value reader given the same documents: random records with every kind
// of fault, keys written in byte order so that both meet the faults in the same order, and no
// key twice (where the two sources rightly differ).
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/json_fixtures.hpp"
#include "settings/settings.hpp"

namespace ruvo::settings {
namespace {

using sorted_json = nlohmann::json;  // objects keep their keys in byte order

// Picks the branch of value_of that builds a value for a key. Most branches give the type the key
// asks for; faults come from value_of's own 3 percent detour and from the calls to number() and
// any() inside the branches.
enum class Kind { text, boolean, u32, i32, optional_text, optional_u32, any_map, text_map, groups };

struct Key {
    const char* name;
    Kind kind;
};

// The order of the entries matters as well as their names: in an array document element i takes
// keys[i].kind, so entry i has to describe the record's field at position i. Index 3, for example,
// is ram_gb and gets a u32.
constexpr Key keys[] = {
    {"glass_style", Kind::text},
    {"solid_color", Kind::text},
    {"solid_follow_accent", Kind::boolean},
    {"ram_gb", Kind::u32},
    {"selected_version", Kind::optional_text},
    {"minimize_on_launch", Kind::boolean},
    {"open_after_close", Kind::boolean},
    {"windows_autostart", Kind::boolean},
    {"app_icon", Kind::text},
    {"background_video_enabled", Kind::boolean},
    {"background_mode", Kind::text},
    {"background_custom_path", Kind::optional_text},
    {"background_custom_type", Kind::optional_text},
    {"background_color", Kind::optional_text},
    {"background_custom_accent", Kind::optional_text},
    {"background_accent_shift", Kind::i32},
    {"background_accent_override", Kind::optional_text},
    {"background_default_video", Kind::optional_text},
    {"background_default_accent", Kind::optional_text},
    {"background_reactive_id", Kind::optional_text},
    {"background_reactive_text", Kind::optional_text},
    {"background_reactive_options", Kind::any_map},
    {"background_preset_revision", Kind::u32},
    {"background_slideshow_enabled", Kind::boolean},
    {"background_slideshow_groups", Kind::groups},
    {"unfocus_video_when_window_unfocused", Kind::boolean},
    {"receive_beta_updates", Kind::boolean},
    {"auto_update", Kind::boolean},
    {"hide_presence", Kind::boolean},
    {"discord_auto_friends", Kind::boolean},
    {"notify_friend_online", Kind::boolean},
    {"notify_friend_activity", Kind::boolean},
    {"last_seen_app_version", Kind::optional_text},
    {"use_ruvoui_when_compatible", Kind::boolean},
    {"prefer_dedicated_gpu", Kind::boolean},
    {"ruvoui_use_modrinth", Kind::boolean},
    {"java_executable", Kind::optional_text},
    {"java_major_version", Kind::optional_u32},
    {"version_jvm_args", Kind::text_map},
    {"ruvoui_language", Kind::text},
};
// Tied to pick(41) in document(): an array document has 0 to 40 elements, so the highest index
// read is keys[39]. With fewer entries here that loop would run past the table.
static_assert(std::size(keys) == 40);

// Builds documents from one seeded engine, so a seed fixes the whole sequence. A draw added or
// removed anywhere shifts the documents that follow it, and a failure met earlier may then no
// longer come up.
class Generator {
public:
    explicit Generator(unsigned seed) : random_(seed) {}

    // Gives an array record in 20 percent of calls, an arbitrary value in 3 percent of the rest
    // (2.4 percent overall), and otherwise an object with a random choice of the known keys.
    sorted_json document() {
        if (chance(20)) {
            sorted_json array = sorted_json::array();
            const auto length = pick(41);
            for (std::size_t i = 0; i < length; ++i) array.push_back(value_of(keys[i].kind));
            return array;
        }
        if (chance(3)) return any(2);
        sorted_json object = sorted_json::object();
        for (const auto& key : keys) {
            // ram_gb is the one key whose absence makes an object record fail. At the common 55
            // percent nearly half of the objects would end in that same fault, so it is given 92
            // percent.
            if (chance(key.kind == Kind::u32 && std::string_view(key.name) == "ram_gb" ? 92 : 55)) {
                object[key.name] = value_of(key.kind);
            }
        }
        // Names that match no entry of keys, two of them differing from a real key only in case,
        // so the values set above are not overwritten.
        for (const char* unknown : {"Glass_Style", "ram_GB", "extra", ""}) {
            if (chance(15)) object[unknown] = any(3);
        }
        return object;
    }

private:
    // The remainder is 0 to 99, so chance(3) holds for 0, 1 and 2, chance(0) never holds and
    // chance(100) always does.
    bool chance(unsigned percent) { return random_() % 100 < percent; }
    // Gives 0 to n - 1; n must not be zero, as the remainder would be undefined.
    std::size_t pick(std::size_t n) { return random_() % n; }

    // The quote, the backslash and the accented letters make dump() escape or encode text that
    // both readers then have to restore.
    std::string text() {
        static const char* const texts[] = {"", "frosted", "#1d1f23", "all", "a", "\u00e9t\u00e9", "x\"y\\z", "1.21"};
        return texts[pick(std::size(texts))];
    }

    // Values around the limits of the integer kinds: 4294967295 still fits u32 and 4294967296 does
    // not, while 2147483648 fits u32 but not i32. 4.0 is dumped with its fraction and so stays a
    // floating point number.
    sorted_json number() {
        switch (pick(8)) {
        case 0: return -1;
        case 1: return 4294967295u;
        case 2: return 4294967296u;
        case 3: return 2147483648u;
        case 4: return -2147483649LL;
        case 5: return 4.0;
        case 6: return 1.5;
        // The cast comes before the subtraction: pick(200) is unsigned, and 10 - 50 would wrap to
        // a huge number instead of giving -40.
        default: return static_cast<int>(pick(200)) - 50;
        }
    }

    // At depth 0 pick(4) reaches only the scalar cases, which ends the recursion. Above that one
    // draw in seven gives an array and two in seven an object, with up to three members each.
    sorted_json any(int depth) {
        switch (depth > 0 ? pick(7) : pick(4)) {
        case 0: return nullptr;
        case 1: return chance(50);
        case 2: return number();
        case 3: return text();
        case 4: {
            sorted_json array = sorted_json::array();
            for (std::size_t i = pick(4); i > 0; --i) array.push_back(any(depth - 1));
            return array;
        }
        default: {
            sorted_json object = sorted_json::object();
            // The same key may be drawn twice, but assignment replaces the earlier value, so the
            // dumped object still holds no repeated key.
            for (std::size_t i = pick(4); i > 0; --i) object[text() + "k"] = any(depth - 1);
            return object;
        }
        }
    }

    sorted_json group() {
        if (chance(20)) return any(2);
        sorted_json items = sorted_json::array();
        for (std::size_t i = pick(3); i > 0; --i) items.push_back(chance(90) ? sorted_json(text()) : any(1));
        if (chance(25)) {
            sorted_json array = sorted_json::array({text(), text(), items});
            // Keeps the first 0 to 3 of id, name and items; a draw of 3 erases an empty range and
            // leaves the group whole.
            array.erase(array.begin() + static_cast<std::ptrdiff_t>(pick(4)), array.end());
            return array;
        }
        sorted_json object = sorted_json::object();
        if (chance(90)) object["id"] = chance(90) ? sorted_json(text()) : any(1);
        if (chance(90)) object["name"] = chance(90) ? sorted_json(text()) : any(1);
        if (chance(60)) object["items"] = items;
        if (chance(10)) object["color"] = any(2);
        return object;
    }

    sorted_json group_set() {
        if (chance(15)) return any(2);
        sorted_json groups = sorted_json::array();
        for (std::size_t i = pick(3); i > 0; --i) groups.push_back(group());
        if (chance(25)) {
            sorted_json array = sorted_json::array({text(), groups});
            // Keeps 0 to 2 elements, the active name first and the list of groups second.
            array.erase(array.begin() + static_cast<std::ptrdiff_t>(pick(3)), array.end());
            return array;
        }
        sorted_json object = sorted_json::object();
        if (chance(70)) object["active"] = chance(90) ? sorted_json(text()) : any(1);
        if (chance(70)) object["groups"] = groups;
        return object;
    }

    sorted_json groups() {
        if (chance(10)) return any(2);
        if (chance(25)) {
            sorted_json array = sorted_json::array();
            for (std::size_t i = pick(4); i > 0; --i) array.push_back(group_set());
            return array;
        }
        sorted_json object = sorted_json::object();
        for (const char* set : {"default", "reactive", "custom"}) {
            if (chance(60)) object[set] = group_set();
        }
        return object;
    }

    // Three calls in a hundred ignore the kind and give any value at all, which may still happen
    // to be of the right type.
    sorted_json value_of(Kind kind) {
        if (chance(3)) return any(3);
        switch (kind) {
        case Kind::text: return text();
        case Kind::boolean: return chance(50);
        case Kind::u32:
        case Kind::i32: return chance(80) ? sorted_json(pick(64)) : number();
        case Kind::optional_text: return chance(30) ? sorted_json(nullptr) : sorted_json(text());
        case Kind::optional_u32: return chance(30) ? sorted_json(nullptr) : sorted_json(pick(30));
        case Kind::any_map: {
            sorted_json object = sorted_json::object();
            for (std::size_t i = pick(3); i > 0; --i) object[text() + "o"] = any(3);
            return object;
        }
        case Kind::text_map: {
            sorted_json object = sorted_json::object();
            for (std::size_t i = pick(3); i > 0; --i) object[text() + "v"] = chance(90) ? sorted_json(text()) : any(1);
            return object;
        }
        case Kind::groups: return groups();
        }
        // Not reached for the enumerators of Kind, as each case above returns; it gives the
        // function a result on every path.
        return nullptr;
    }

    std::mt19937 random_;
};

// A record array longer than its fields is "trailing characters" in text and an invalid length
// as a value; the two sources word only this fault differently.
std::string comparable(const std::string& message) {
    static const std::regex too_long("^invalid length [0-9]+, expected fewer elements in array$");
    const std::string plain = json::fixtures::without_position(message);
    return std::regex_match(plain, too_long) ? "trailing characters" : plain;
}

TEST(SettingsReaders, AgreeOnEveryDocumentWithoutRepeatedKeys) {
    Generator generate(7);
    int records = 0;
    for (int round = 0; round < 4000; ++round) {
        // Both readers start from this one dumped string, and ordered_json keeps the byte order it
        // was written in, so the first fault is the same for both.
        const std::string text = generate.document().dump();
        const auto from_text = read_settings(text);
        const auto from_value = settings_from_json_value(nlohmann::ordered_json::parse(text));
        // Has to stop the test on a mismatch, because the branches below take the value or the
        // error of both results after looking only at from_text.
        ASSERT_EQ(from_text.has_value(), from_value.has_value())
            << text << "\ntext: " << (from_text ? "read" : from_text.error())
            << "\nvalue: " << (from_value ? "read" : from_value.error());
        if (from_text) {
            EXPECT_EQ(*from_text, *from_value) << text;
            ++records;
        } else {
            EXPECT_EQ(comparable(from_text.error()), comparable(from_value.error())) << text;
        }
    }
    // Both outcomes must have been met often enough for the comparison to mean something.
    EXPECT_GT(records, 200);
    // Fewer than 3800 records out of 4000 rounds means at least 201 documents were refused.
    EXPECT_LT(records, 3800);
}

}  // namespace
}  // namespace ruvo::settings
