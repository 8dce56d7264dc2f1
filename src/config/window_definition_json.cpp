/*
 * Reads a window definition from JSON, strictly and driven by one table. read_window_definition
 * parses the text and refuses repeated keys, then read_window_definition_value looks up each key
 * in `fields` and calls that row's reader, which checks the value and stores it in a window that
 * began with defaults. The small read_ functions each convert one kind of value and can be wrapped
 * in read_optional to accept null. The first fault ends the read with a message, and no partly
 * filled window is returned. window_definition_keys derives from the same table, so the accepted
 * and the listed keys stay in step.
 */
#include "config/window_definition_json.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <type_traits>

#include <fmt/format.h>

#include "core/text/utf8.hpp"
#include "config/url.hpp"

// Reads with nlohmann-json for now; the project's strict record reader takes over this file,
// which is why every rule of the JSON form lives here and nowhere else.

namespace ruvo::config {
namespace {

using Json = nlohmann::ordered_json;

// Words the found value for error messages. Scalars show their content, and dump() keeps the
// quotes and escapes of a string; arrays and objects are named by kind alone, so a large one does
// not flood the message.
std::string describe(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return fmt::format("integer `{}`", value.dump());
        case Json::value_t::number_float: return fmt::format("floating point `{}`", value.dump());
        case Json::value_t::string: return fmt::format("string {}", value.dump());
        case Json::value_t::array: return "sequence";
        default: return "map";
    }
}

// Returns the bare error, not a Result of one type, so a reader of any value type can return it
// directly.
std::unexpected<std::string> invalid_type(const Json& value, std::string_view expected) {
    return fail(fmt::format("invalid type: {}, expected {}", describe(value), expected));
}

Result<std::string> read_text(const Json& value) {
    if (!value.is_string()) return invalid_type(value, "a string");
    return value.get<std::string>();
}

Result<bool> read_flag(const Json& value) {
    if (!value.is_boolean()) return invalid_type(value, "a boolean");
    return value.get<bool>();
}

// Integers are accepted as well as floats: a width of 800 reads as 800.0.
Result<double> read_number(const Json& value) {
    if (!value.is_number()) return invalid_type(value, "a number");
    return value.get<double>();
}

// Accepts an integer from 0 to the maximum of T and keeps two faults apart. For a byte, 256 and -1
// are an "invalid value", while "1" and 1.0 are an "invalid type", because the number must be
// written as an integer.
template <class T>
Result<T> read_unsigned(const Json& value, std::string_view expected) {
    // The sign is tested on the signed reading first, since -1 read as unsigned would turn into a
    // huge positive number. An integer above the signed 64-bit range fails as well, which costs
    // nothing here because T is at most 32 bits wide.
    if (!value.is_number_integer() || value.get<std::int64_t>() < 0 ||
        value.get<std::uint64_t>() > std::numeric_limits<T>::max()) {
        return value.is_number_integer()
                   ? fail(fmt::format("invalid value: {}, expected {}", describe(value), expected))
                   : invalid_type(value, expected);
    }
    return static_cast<T>(value.get<std::uint64_t>());
}

// Wraps a reader so that null means "not set" and other values go to Read, with its errors passed
// on unchanged. The value type is taken from Read's own result, so a new reader needs no extra
// declaration. A setting read without this wrapper refuses null.
template <auto Read>
auto read_optional(const Json& value)
    -> Result<std::optional<typename std::invoke_result_t<decltype(Read), const Json&>::value_type>> {
    if (value.is_null()) return std::nullopt;
    auto read = Read(value);
    if (!read) return std::unexpected(std::move(read.error()));
    return std::optional(std::move(*read));
}

// Members of a nested object: each known key once, nothing else; required ones present.
Result<void> check_members(const Json& object, std::initializer_list<std::string_view> known,
                           std::initializer_list<std::string_view> required) {
    for (const auto& [key, member] : object.items()) {
        if (std::ranges::find(known, key) == known.end()) return fail(fmt::format("unknown field `{}`", key));
    }
    for (const auto name : required) {
        // Callers rely on this check: they fetch the required members with at() afterwards, which
        // would throw if one were absent.
        if (!object.contains(name)) return fail(fmt::format("missing field `{}`", name));
    }
    return {};
}

// Whatever string arrives is accepted, because a text that is no URL is taken as an app path; the
// only error is a value of another type.
Result<PageAddress> read_page_address(const Json& value) {
    auto text = read_text(value);
    if (!text) return std::unexpected(text.error());
    return page_address_from_text(*text);
}

// Takes true, false or an object with both margins. A margin with just one side is refused, not
// filled with 0.
Result<PreventOverflow> read_prevent_overflow(const Json& value) {
    if (value.is_boolean()) return PreventOverflow(value.get<bool>());
    if (!value.is_object()) return invalid_type(value, "a boolean or a margin");
    if (auto members = check_members(value, {"width", "height"}, {"width", "height"}); !members) {
        return std::unexpected(members.error());
    }
    auto width = read_unsigned<std::uint32_t>(value.at("width"), "u32");
    if (!width) return std::unexpected(width.error());
    auto height = read_unsigned<std::uint32_t>(value.at("height"), "u32");
    if (!height) return std::unexpected(height.error());
    return PreventOverflow(OverflowMargin{*width, *height});
}

// Lenient, unlike read_variant: case is ignored and an unknown name is no error. "DARK" gives
// Dark, and "blue" gives Light.
Result<Theme> read_theme(const Json& value) {
    auto text = read_text(value);
    if (!text) return std::unexpected(text.error());
    return core::to_lower_ascii(*text) == "dark" ? Theme::Dark : Theme::Light;
}

// Lenient in the same way as read_theme, with Standard for an unknown name. Its table row has no
// read_optional, so null is refused.
Result<TitleBarStyle> read_title_bar_style(const Json& value) {
    auto text = read_text(value);
    if (!text) return std::unexpected(text.error());
    const auto style = core::to_lower_ascii(*text);
    if (style == "transparent") return TitleBarStyle::Transparent;
    if (style == "overlay") return TitleBarStyle::Overlay;
    return TitleBarStyle::Standard;
}

Result<Position> read_position(const Json& value) {
    if (!value.is_object()) return invalid_type(value, "a position");
    if (auto members = check_members(value, {"x", "y"}, {"x", "y"}); !members) return std::unexpected(members.error());
    auto x = read_number(value.at("x"));
    if (!x) return std::unexpected(x.error());
    auto y = read_number(value.at("y"));
    if (!y) return std::unexpected(y.error());
    return Position{*x, *y};
}

// [r, g, b] or [r, g, b, a], one byte each.
Result<Color> read_color(const Json& value) {
    if (!value.is_array()) return invalid_type(value, "a colour");
    if (value.size() != 3 && value.size() != 4) {
        return fail(fmt::format("invalid length {}, expected 3 or 4 colour channels", value.size()));
    }
    // Alpha starts at 255, so a colour of three channels is opaque: [10, 20, 30] becomes 10, 20,
    // 30, 255. The length check above keeps the loop within these four slots.
    std::array<std::uint8_t, 4> channels{0, 0, 0, 255};
    for (std::size_t i = 0; i < value.size(); ++i) {
        auto channel = read_unsigned<std::uint8_t>(value[i], "u8");
        if (!channel) return std::unexpected(channel.error());
        channels[i] = *channel;
    }
    return Color{channels[0], channels[1], channels[2], channels[3]};
}

// `effects` must be present but may be empty, and its names are stored as given, without a check
// against known ones. The other three members are optional.
Result<WindowEffects> read_window_effects(const Json& value) {
    if (!value.is_object()) return invalid_type(value, "window effects");
    if (auto members = check_members(value, {"effects", "state", "radius", "color"}, {"effects"}); !members) {
        return std::unexpected(members.error());
    }
    WindowEffects effects;
    const auto& list = value.at("effects");
    if (!list.is_array()) return invalid_type(list, "a sequence");
    for (const auto& item : list) {
        auto effect = read_text(item);
        if (!effect) return std::unexpected(effect.error());
        effects.effects.push_back(std::move(*effect));
    }
    // An absent member is turned into null, so read_optional treats "missing" and "null" alike.
    const auto member = [&](const char* name) { return value.contains(name) ? value.at(name) : Json(); };
    auto state = read_optional<read_text>(member("state"));
    auto radius = read_optional<read_number>(member("radius"));
    auto color = read_optional<read_color>(member("color"));
    // All three have been read by now; if several are faulty, the first in this order is reported.
    if (!state) return std::unexpected(state.error());
    if (!radius) return std::unexpected(radius.error());
    if (!color) return std::unexpected(color.error());
    effects.state = std::move(*state);
    effects.radius = *radius;
    effects.color = *color;
    return effects;
}

// The parse serves as a check and its result is dropped. The stored value is the text as written,
// so the case of scheme and host is kept.
Result<std::string> read_proxy_url(const Json& value) {
    auto text = read_text(value);
    if (!text) return std::unexpected(text.error());
    if (!parse_url(*text)) return fail(fmt::format("invalid value: {}, expected a URL", describe(value)));
    return text;
}

// Matches the name exactly, case included, and fails on an unknown one: "FluentOverlay" is refused
// where "fluentOverlay" passes. `expected` goes into the message as it stands, so it must be kept
// in line with `variants` by hand.
template <class Enum, std::size_t N>
Result<Enum> read_variant(const Json& value, const std::array<std::pair<std::string_view, Enum>, N>& variants,
                          std::string_view expected) {
    auto text = read_text(value);
    if (!text) return std::unexpected(text.error());
    for (const auto& [name, variant] : variants) {
        if (*text == name) return variant;
    }
    return fail(fmt::format("unknown variant `{}`, expected {}", *text, expected));
}

Result<ScrollBarStyle> read_scroll_bar_style(const Json& value) {
    static constexpr std::array variants = {std::pair{std::string_view("default"), ScrollBarStyle::Default},
                                            std::pair{std::string_view("fluentOverlay"), ScrollBarStyle::FluentOverlay}};
    return read_variant(value, variants, "`default` or `fluentOverlay`");
}

Result<BackgroundThrottling> read_background_throttling(const Json& value) {
    static constexpr std::array variants = {
        std::pair{std::string_view("disabled"), BackgroundThrottling::Disabled},
        std::pair{std::string_view("suspend"), BackgroundThrottling::Suspend},
        std::pair{std::string_view("throttle"), BackgroundThrottling::Throttle}};
    return read_variant(value, variants, "one of `disabled`, `suspend`, `throttle`");
}

// The length is checked first, so a short array fails as a whole and never leaves trailing zero
// bytes in the identifier.
Result<std::array<std::uint8_t, 16>> read_data_store_identifier(const Json& value) {
    if (!value.is_array()) return invalid_type(value, "an array of 16 bytes");
    if (value.size() != 16) return fail(fmt::format("invalid length {}, expected an array of 16 bytes", value.size()));
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < 16; ++i) {
        auto byte = read_unsigned<std::uint8_t>(value[i], "u8");
        if (!byte) return std::unexpected(byte.error());
        bytes[i] = *byte;
    }
    return bytes;
}

using FieldReader = Result<void> (*)(const Json&, WindowDefinition&);

// Binds a member and a reader at compile time, so each pair becomes a plain function of type
// FieldReader and can sit in the table. The member is assigned after the read succeeds, so a
// failure leaves it untouched. A reader's result must be assignable to the member, which the
// compiler checks per row.
template <auto Member, auto Read>
Result<void> set_field(const Json& value, WindowDefinition& window) {
    auto read = Read(value);
    if (!read) return std::unexpected(std::move(read.error()));
    window.*Member = std::move(*read);
    return {};
}

// Which spellings of a key are accepted: One takes the table name alone, Kebab adds "min-width"
// for "minWidth", and KebabAndSnake adds the form with "_" on top.
enum class Spellings : std::uint8_t { One, Kebab, KebabAndSnake };

// One row of the table. `name` is the camel-case key; it is also the spelling that duplicate
// errors show, whichever one the input used.
struct Field {
    std::string_view name;
    Spellings spellings;
    FieldReader read;
};

using W = WindowDefinition;
constexpr auto text_field = read_text;
constexpr auto flag = read_flag;
constexpr auto number = read_number;
// The optional readers take null as "not set"; text_field, flag and number refuse it. Choose by
// whether the member is a std::optional.
constexpr auto optional_text = read_optional<read_text>;
constexpr auto optional_number = read_optional<read_number>;
constexpr auto K = Spellings::Kebab;
constexpr auto O = Spellings::One;

// The single list of accepted keys. A new member of WindowDefinition needs a row here, or its key
// is refused as unknown, and the array size must grow with it. A row whose name has no capital
// uses O, since K would produce the same spelling twice. "windowClassname" also uses O, so
// "window-classname" is refused.
constexpr std::array<Field, 61> fields = {{
    {"label", O, set_field<&W::label, text_field>},
    {"create", O, set_field<&W::create, flag>},
    {"url", O, set_field<&W::url, read_page_address>},
    {"userAgent", K, set_field<&W::user_agent, optional_text>},
    {"dragDropEnabled", K, set_field<&W::drag_drop_enabled, flag>},
    {"center", O, set_field<&W::center, flag>},
    {"x", O, set_field<&W::x, optional_number>},
    {"y", O, set_field<&W::y, optional_number>},
    {"width", O, set_field<&W::width, number>},
    {"height", O, set_field<&W::height, number>},
    {"minWidth", K, set_field<&W::min_width, optional_number>},
    {"minHeight", K, set_field<&W::min_height, optional_number>},
    {"maxWidth", K, set_field<&W::max_width, optional_number>},
    {"maxHeight", K, set_field<&W::max_height, optional_number>},
    {"preventOverflow", K, set_field<&W::prevent_overflow, read_optional<read_prevent_overflow>>},
    {"resizable", O, set_field<&W::resizable, flag>},
    {"maximizable", O, set_field<&W::maximizable, flag>},
    {"minimizable", O, set_field<&W::minimizable, flag>},
    {"closable", O, set_field<&W::closable, flag>},
    {"title", O, set_field<&W::title, text_field>},
    {"fullscreen", O, set_field<&W::fullscreen, flag>},
    {"focus", O, set_field<&W::focus, flag>},
    {"focusable", O, set_field<&W::focusable, flag>},
    {"transparent", O, set_field<&W::transparent, flag>},
    {"maximized", O, set_field<&W::maximized, flag>},
    {"visible", O, set_field<&W::visible, flag>},
    {"decorations", O, set_field<&W::decorations, flag>},
    {"alwaysOnBottom", K, set_field<&W::always_on_bottom, flag>},
    {"alwaysOnTop", K, set_field<&W::always_on_top, flag>},
    {"visibleOnAllWorkspaces", K, set_field<&W::visible_on_all_workspaces, flag>},
    {"contentProtected", K, set_field<&W::content_protected, flag>},
    {"skipTaskbar", K, set_field<&W::skip_taskbar, flag>},
    {"windowClassname", O, set_field<&W::window_classname, optional_text>},
    {"theme", O, set_field<&W::theme, read_optional<read_theme>>},
    {"titleBarStyle", K, set_field<&W::title_bar_style, read_title_bar_style>},
    {"trafficLightPosition", K, set_field<&W::traffic_light_position, read_optional<read_position>>},
    {"hiddenTitle", K, set_field<&W::hidden_title, flag>},
    {"acceptFirstMouse", K, set_field<&W::accept_first_mouse, flag>},
    {"tabbingIdentifier", K, set_field<&W::tabbing_identifier, optional_text>},
    {"additionalBrowserArgs", K, set_field<&W::additional_browser_args, optional_text>},
    {"shadow", O, set_field<&W::shadow, flag>},
    {"windowEffects", K, set_field<&W::window_effects, read_optional<read_window_effects>>},
    {"incognito", O, set_field<&W::incognito, flag>},
    {"parent", O, set_field<&W::parent, optional_text>},
    {"proxyUrl", K, set_field<&W::proxy_url, read_optional<read_proxy_url>>},
    {"zoomHotkeysEnabled", K, set_field<&W::zoom_hotkeys_enabled, flag>},
    {"browserExtensionsEnabled", K, set_field<&W::browser_extensions_enabled, flag>},
    {"useHttpsScheme", K, set_field<&W::use_https_scheme, flag>},
    {"devtools", O, set_field<&W::devtools, read_optional<read_flag>>},
    {"backgroundColor", K, set_field<&W::background_color, read_optional<read_color>>},
    {"backgroundThrottling", K, set_field<&W::background_throttling, read_optional<read_background_throttling>>},
    {"javascriptDisabled", K, set_field<&W::javascript_disabled, flag>},
    {"allowLinkPreview", K, set_field<&W::allow_link_preview, flag>},
    {"disableInputAccessoryView", Spellings::KebabAndSnake, set_field<&W::disable_input_accessory_view, flag>},
    {"dataDirectory", K, set_field<&W::data_directory, optional_text>},
    {"dataStoreIdentifier", K, set_field<&W::data_store_identifier, read_optional<read_data_store_identifier>>},
    {"scrollBarStyle", K, set_field<&W::scroll_bar_style, read_scroll_bar_style>},
    {"activityName", K, set_field<&W::activity_name, optional_text>},
    {"createdByActivityName", K, set_field<&W::created_by_activity_name, optional_text>},
    {"requestedBySceneIdentifier", K, set_field<&W::requested_by_scene_identifier, optional_text>},
    {"generalAutofillEnabled", K, set_field<&W::general_autofill_enabled, flag>},
}};
// An array size larger than the number of rows would leave empty rows at the end, with a null
// reader that would be called through. This turns that slip into a build error; too many rows fail
// to compile by themselves.
static_assert(std::ranges::none_of(fields, [](const Field& field) { return field.read == nullptr; }),
              "every field of the record has a reader");

// "minWidth" -> "min-width" (or "min_width").
std::string spelled_with(std::string_view camel, char separator) {
    std::string out;
    for (const char c : camel) {
        if (c >= 'A' && c <= 'Z') {
            out += separator;
            out += static_cast<char>(c - 'A' + 'a');
        } else {
            out += c;
        }
    }
    return out;
}

// The table name comes first and the derived forms follow. Both the lookup and the key listing go
// through here, so a new spelling rule added here reaches both.
std::vector<std::string> spellings_of(const Field& field) {
    std::vector<std::string> names{std::string(field.name)};
    if (field.spellings != Spellings::One) names.push_back(spelled_with(field.name, '-'));
    if (field.spellings == Spellings::KebabAndSnake) names.push_back(spelled_with(field.name, '_'));
    return names;
}

// Returns the row, not the spelling that matched, which lets the caller notice two spellings of
// one field. The scan builds the spellings anew for each row, a cost paid once per key of the
// input.
std::optional<std::size_t> field_index(std::string_view key) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto names = spellings_of(fields[i]);
        if (std::ranges::find(names, key) != names.end()) return i;
    }
    return std::nullopt;
}

// The 0-based byte offset as "line L column C", both counted from 1.
std::string position_text(std::string_view text, std::size_t offset) {
    // An error at the end of the input may point past the last byte, so the offset is held to the
    // text's length.
    offset = std::min(offset, text.size());
    const auto before = text.substr(0, offset);
    const auto line = 1 + std::ranges::count(before, '\n');
    const auto line_start = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    return fmt::format("line {} column {}", line, offset - line_start + 1);
}

// Parses, refusing a key that an object of the text holds twice.
Result<Json> parse_without_duplicates(std::string_view json_text) {
    // One set of keys per object that is still open, innermost last. The same key may therefore
    // occur in an outer and a nested object without counting as a repeat.
    std::vector<std::set<std::string>> open_objects;
    std::optional<std::string> duplicate;
    // Repeats have to be caught during the parse, because the finished object holds a key once and
    // the evidence is gone. A key event comes while its object is open, so back() has a set to
    // use. Just the first repeat is remembered.
    const Json::parser_callback_t note_keys = [&](int, Json::parse_event_t event, Json& parsed) {
        if (event == Json::parse_event_t::object_start) open_objects.emplace_back();
        if (event == Json::parse_event_t::object_end) open_objects.pop_back();
        if (event == Json::parse_event_t::key && !open_objects.back().insert(parsed.get<std::string>()).second &&
            !duplicate) {
            duplicate = parsed.get<std::string>();
        }
        // Keeps each element; the callback observes and filters nothing, so the starts and ends of
        // objects stay paired.
        return true;
    };
    try {
        auto value = Json::parse(json_text, note_keys);
        // Reached when the syntax is sound, so for a text with both faults the syntax error is the
        // one reported.
        if (duplicate) return fail(fmt::format("duplicate field `{}`", *duplicate));
        return value;
    } catch (const Json::parse_error& error) {
        // The library counts bytes from 1, while position_text expects an offset from 0; a 0 is
        // kept as it is, since subtracting would wrap around.
        return fail(fmt::format("invalid JSON at {}", position_text(json_text, error.byte == 0 ? 0 : error.byte - 1)));
    }
}

}  // namespace

// Works on a value that is already parsed. Keys not given keep their defaults, so an empty object
// yields a window labelled "main". The label's characters are not checked here; check_new_window
// does that.
Result<WindowDefinition> read_window_definition_value(const nlohmann::ordered_json& value) {
    if (!value.is_object()) return invalid_type(value, "a window definition");
    WindowDefinition window;
    // One mark per table row, sharing its index with `fields`.
    std::array<bool, fields.size()> given{};
    for (const auto& [key, member] : value.items()) {
        const auto index = field_index(key);
        if (!index) return fail(fmt::format("unknown field `{}`", key));
        // Catches what the parser cannot: "minWidth" and "min-width" are different keys but the
        // same row, so the second is refused instead of overwriting the first.
        if (given[*index]) return fail(fmt::format("duplicate field `{}`", fields[*index].name));
        given[*index] = true;
        if (auto read = fields[*index].read(member, window); !read) return std::unexpected(read.error());
    }
    return window;
}

// The entry point for raw text. Repeated keys are refused here at any depth, including inside
// nested objects such as the window effects.
Result<WindowDefinition> read_window_definition(std::string_view json_text) {
    auto value = parse_without_duplicates(json_text);
    if (!value) return std::unexpected(value.error());
    return read_window_definition_value(*value);
}

// Follows the table's order with the spellings of a field side by side: "label" gives one entry,
// "minWidth" two and "disableInputAccessoryView" three.
std::vector<std::string> window_definition_keys() {
    std::vector<std::string> keys;
    for (const auto& field : fields) std::ranges::move(spellings_of(field), std::back_inserter(keys));
    return keys;
}

}  // namespace ruvo::config
