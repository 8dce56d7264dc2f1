/*
 * Assembles the argument list for starting the game with Java. build_launch_arguments first makes
 * the placeholder map, then gathers memory options, JVM arguments, main class and game arguments
 * in that order, because Java hands everything behind the main class to the program. JVM arguments
 * come from the version record or from the player's text plus the loader entries, and both routes
 * pass the same Java version check. read_natives_layout works separately on the unfilled record,
 * to learn which sub-folders the natives must be placed in.
 */
#include "launch/basics/launch_arguments.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "core/text/utf8.hpp"
#include "launch/basics/classpath.hpp"

namespace ruvo::launch {
namespace launch_arguments_detail {

struct FlagLimit {
    std::string_view prefix;
    std::uint32_t from;  // refused from this Java major on
    std::uint32_t up_to;  // ... up to this one
};

constexpr std::uint32_t any_java = UINT32_MAX;

// Rows match by prefix and both bounds are inclusive, so one argument can meet several rows.
// "--sun-misc-unsafe-memory-access=allow" is refused up to Java 22 by the first row, passes on 23
// to 25, and is refused again from 26 by the second; with "=warn" it passes from 23 on.
// "-XX:MaxPermSize" also covers "-XX:MaxPermSize=256m".
constexpr std::array flag_limits{
    FlagLimit{"--sun-misc-unsafe-memory-access", 0, 22},
    FlagLimit{"--sun-misc-unsafe-memory-access=allow", 26, any_java},
    FlagLimit{"-XX:+UseConcMarkSweepGC", 14, any_java},
    FlagLimit{"-XX:-UseConcMarkSweepGC", 14, any_java},
    FlagLimit{"-XX:MaxPermSize", 8, any_java},
    FlagLimit{"-XX:PermSize", 8, any_java},
};

// The player's text, split at lines and runs of white space; none when it holds only blanks.
std::vector<std::string> split_at_white_space(std::string_view text) {
    std::vector<std::string> pieces;
    std::string piece;
    for (std::string_view rest = text; !rest.empty();) {
        const auto step = core::decode_utf8_step(rest);
        // At least one byte is consumed per round, or a step of length 0 would loop forever. Bytes
        // that do not decode stay in the current piece unchanged. Quotes have no special meaning:
        // -Da="b c" becomes two pieces.
        const std::string_view bytes = rest.substr(0, std::max<std::size_t>(step.length, 1));
        if (step.valid && core::is_unicode_white_space(step.value)) {
            if (!piece.empty()) pieces.push_back(std::exchange(piece, {}));
        } else {
            piece += bytes;
        }
        rest.remove_prefix(bytes.size());
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

// Whether the player's own JVM text already sets a class path.
bool names_a_classpath(const std::vector<std::string>& tokens) {
    return std::any_of(tokens.begin(), tokens.end(), [](const std::string& token) {
        return token == "-cp" || token == "-classpath" || token == "--class-path" || token.starts_with("--class-path=") ||
               token.starts_with("-Djava.class.path=");
    });
}

std::vector<std::string> jvm_arguments(const LaunchArgumentInputs& inputs, const PlaceholderMap& placeholders) {
    // Text made only of white space counts as no text, so the version's own arguments stay in use.
    const std::string_view custom = inputs.custom_jvm_args ? core::trim_white_space(*inputs.custom_jvm_args) : "";
    if (custom.empty()) {
        return base_jvm_arguments(inputs.version, placeholders, path_text(inputs.natives_dir), inputs.classpath);
    }
    // The player's text replaces the version's JVM arguments; the class path it would lose
    // follows it, or the game could not find its main class.
    std::vector<std::string> arguments = split_at_white_space(custom);
    // Asked before the loader entries are appended, so only the player's own tokens can suppress
    // the launcher's class path. The player's tokens are taken literally, while the loader entries
    // have their placeholders filled.
    const bool keep_own_classpath = names_a_classpath(arguments);
    append_argument_entries(inputs.loader_jvm_entries, placeholders, arguments);
    if (!keep_own_classpath) {
        arguments.emplace_back("-cp");
        arguments.push_back(inputs.classpath);
    }
    return arguments;
}

std::vector<std::string> game_arguments(const versions::VersionDetails& version, const PlaceholderMap& placeholders) {
    std::vector<std::string> arguments;
    if (version.arguments) {
        append_argument_entries(version.arguments->game, placeholders, arguments);
    } else if (version.minecraft_arguments) {
        // Split first, fill afterwards: a game folder or player name containing a space then stays
        // one argument instead of breaking into several.
        for (const std::string& piece : split_at_white_space(*version.minecraft_arguments)) {
            arguments.push_back(substitute_placeholders(piece, placeholders));
        }
    }
    return arguments;
}

bool is_ascii(std::string_view text) {
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass
    // the comparison.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

constexpr std::array<std::string_view, 3> extra_dir_options{
    "-Djna.tmpdir=", "-Dorg.lwjgl.system.SharedLibraryExtractPath=", "-Dio.netty.native.workdir="};

void read_layout_text(std::string_view text, NativesLayout& layout) {
    constexpr std::string_view library_path = "-Djava.library.path=";
    // 25 is the 20 characters of the option plus the five of "/java". The usual match is
    // "-Djava.library.path=${natives_directory}/java"; once set, "java" is not taken back by a
    // later argument.
    if (text.starts_with(library_path) && text.size() >= 25 && (text.ends_with("/java") || text.ends_with("\\java"))) {
        layout.library_subdir = "java";
    }
    constexpr std::string_view natives_folder = "${natives_directory}/";
    for (const std::string_view option : extra_dir_options) {
        // Compares with the placeholder itself, so this needs the text before substitution.
        // "-Djna.tmpdir=${natives_directory}/jna" yields "jna"; an option pointing elsewhere adds
        // nothing.
        if (text.starts_with(option) && text.substr(option.size()).starts_with(natives_folder)) {
            layout.extra_subdirs.emplace_back(text.substr(option.size() + natives_folder.size()));
        }
    }
}

}  // namespace launch_arguments_detail

bool jvm_flag_refused(std::string_view argument, std::uint32_t java_major) {
    return std::any_of(launch_arguments_detail::flag_limits.begin(), launch_arguments_detail::flag_limits.end(),
                       [&](const auto& limit) {
                           return argument.starts_with(limit.prefix) && java_major >= limit.from && java_major <= limit.up_to;
                       });
}

std::string hyphenated_uuid(std::string_view uuid) {
    // Stripping first lets a UUID that already has hyphens come out in the same form. Only length
    // and ASCII are checked, not hex digits; the ASCII check keeps the cuts at 8, 12, 16 and 20
    // from splitting a multi-byte character.
    const std::string plain = strip_hyphens(uuid);
    if (plain.size() != 32 || !launch_arguments_detail::is_ascii(plain)) return std::string(uuid);
    return fmt::format("{}-{}-{}-{}-{}", plain.substr(0, 8), plain.substr(8, 4), plain.substr(12, 4),
                       plain.substr(16, 4), plain.substr(20));
}

PlaceholderMap launch_placeholders(const LaunchArgumentInputs& inputs) {
    const versions::VersionDetails& version = inputs.version;
    // The keys include "${" and "}", because substitute_placeholders looks up the whole token. The
    // UUID is needed in two forms: with hyphens for "${auth_uuid}", without them inside
    // "${auth_session}".
    return {
        {"${natives_directory}", path_text(inputs.natives_dir)},
        {"${launcher_name}", "RUVO"},
        {"${launcher_version}", "1.0"},
        {"${classpath}", inputs.classpath},
        {"${auth_player_name}", inputs.player_name},
        {"${version_name}", version.id},
        {"${game_directory}", path_text(inputs.game_dir)},
        {"${assets_root}", path_text(inputs.assets_root)},
        {"${game_assets}", path_text(inputs.assets_root / "virtual" / "legacy")},
        {"${assets_index_name}", version.asset_index.id},
        {"${auth_uuid}", hyphenated_uuid(inputs.player_uuid)},
        {"${auth_access_token}", inputs.access_token},
        {"${user_type}", "msa"},
        {"${version_type}", version.type},
        {"${clientid}", "RUVO"},
        {"${auth_xuid}", "0"},
        {"${resolution_width}", "1280"},
        {"${resolution_height}", "720"},
        {"${user_properties}", "{}"},
        {"${library_directory}", path_text(inputs.library_dir)},
        {"${classpath_separator}", std::string(classpath_separator_text)},
        // Old records pass "--session ${auth_session}" in their one-text form, which no rule
        // guards; left as written, the game would get the literal text and could not play online.
        {"${auth_session}", fmt::format("token:{}:{}", inputs.access_token, strip_hyphens(inputs.player_uuid))},
    };
}

std::vector<std::string> base_jvm_arguments(const versions::VersionDetails& version, const PlaceholderMap& placeholders,
                                            std::string_view natives_dir, std::string_view classpath) {
    // Only the legacy defaults use natives_dir and classpath directly. A record with its own
    // arguments receives both through the placeholders "${natives_directory}" and "${classpath}".
    if (!version.arguments) {
        return {fmt::format("-Djava.library.path={}", natives_dir), "-Dminecraft.launcher.brand=RUVO",
                "-Dminecraft.launcher.version=1.0", "-cp", std::string(classpath)};
    }
    std::vector<std::string> arguments;
    append_argument_entries(version.arguments->jvm, placeholders, arguments);
    return arguments;
}

std::vector<std::string> build_launch_arguments(const LaunchArgumentInputs& inputs, std::vector<std::string>& log) {
    using namespace launch_arguments_detail;
    const PlaceholderMap placeholders = launch_placeholders(inputs);
    // The floor of 2 turns an unset ram_gb of 0 into -Xmx2G and keeps the maximum above the 512 MB
    // starting heap, since Java does not start when the initial heap exceeds it. Both options
    // stand first, so an -Xmx in the player's text comes later and wins.
    std::vector<std::string> arguments{fmt::format("-Xmx{}G", std::max<std::uint32_t>(inputs.ram_gb, 2)), "-Xms512M"};
    if (inputs.mods_folder) arguments.push_back("-Dfabric.modsFolder=" + *inputs.mods_folder);
    for (std::string& argument : jvm_arguments(inputs, placeholders)) {
        // The check covers the player's and the loader's flags as well as the version's. A refused
        // flag is logged and left out, because Java would otherwise exit over an option it does
        // not accept.
        if (jvm_flag_refused(argument, inputs.java_major)) {
            log.push_back(fmt::format("  Skipped incompatible JVM arg (Java {}): {}", inputs.java_major, argument));
        } else {
            arguments.push_back(std::move(argument));
        }
    }
    arguments.push_back(inputs.version.main_class);
    for (std::string& argument : game_arguments(inputs.version, placeholders)) arguments.push_back(std::move(argument));
    return arguments;
}

NativesLayout read_natives_layout(const versions::VersionDetails& version) {
    NativesLayout layout;
    if (!version.arguments) return layout;
    // Guards are not evaluated here: a value counts even if its rules would keep it off the
    // command line.
    for (const auto& entry : version.arguments->jvm) {
        if (entry.is_string()) {
            launch_arguments_detail::read_layout_text(entry.get_ref<const std::string&>(), layout);
        } else if (entry.is_object() && entry.contains("value")) {
            // The contains check above is required, as operator[] on a const JSON object must not
            // be used with a missing key.
            const auto& value = entry["value"];
            if (value.is_string()) launch_arguments_detail::read_layout_text(value.get_ref<const std::string&>(), layout);
            if (!value.is_array()) continue;
            for (const auto& element : value) {
                if (element.is_string()) launch_arguments_detail::read_layout_text(element.get_ref<const std::string&>(), layout);
            }
        }
    }
    // std::unique removes only neighbouring repeats, so sorting has to come first. It also makes
    // two layouts with the same folders compare equal whatever the order of their arguments.
    std::sort(layout.extra_subdirs.begin(), layout.extra_subdirs.end());
    layout.extra_subdirs.erase(std::unique(layout.extra_subdirs.begin(), layout.extra_subdirs.end()), layout.extra_subdirs.end());
    return layout;
}

}  // namespace ruvo::launch
