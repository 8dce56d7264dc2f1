/*
 * Stores a command tree together with its server version and reads it back only for that same
 * version. Loading puts the file's text through the strict parser first and compares versions
 * after. A fault in either step becomes an empty optional, so the caller can't tell a failed read
 * from a bad report or another version.
 */
#include "server/state/command_report.hpp"

#include <set>

#include "server/files/bounded_read.hpp"
#include "server/files/server_json.hpp"

namespace ruvo::server {

Result<Report> read_command_report(std::string_view content) {
    // The parser keeps the last of two equal keys; a repeated top-level key must be seen here.
    std::set<std::string> top_level_keys;
    std::optional<std::string> repeated;
    const nlohmann::json::parser_callback_t note_keys = [&](int depth, nlohmann::json::parse_event_t event,
                                                            nlohmann::json& parsed) {
        // A key of the outermost object arrives at depth 1. In {"tree":{"version":1}} the inner
        // name arrives at depth 2 and so can't clash with the outer one.
        if (event == nlohmann::json::parse_event_t::key && depth == 1 && !repeated) {
            auto key = parsed.get<std::string>();
            if (!top_level_keys.insert(key).second) repeated = std::move(key);
        }
        return true;
    };
    // With exceptions off, a syntax error gives a discarded value, which is ruled out before the
    // type checks.
    auto value = nlohmann::json::parse(content, note_keys, false);
    if (value.is_discarded()) return fail("The command report is not one JSON document.");
    if (!value.is_object()) return fail("The command report is not a JSON object.");
    if (repeated) return fail("The command report names \"" + *repeated + "\" twice.");
    const auto version = value.find("version");
    const auto tree = value.find("tree");
    if (version == value.end() || tree == value.end()) return fail("The command report lacks its version or tree.");
    if (!version->is_string()) return fail("The command report's version is not a string.");
    return Report{.version = version->get<std::string>(), .tree = std::move(*tree)};
}

std::optional<Report> load_command_report(const std::filesystem::path& server_dir,
                                          std::string_view configured_version) {
    auto bytes = read_server_file_bounded(server_dir / command_report_file, command_report_limit);
    if (!bytes) return std::nullopt;
    auto report = read_command_report(*bytes);
    // The match is exact text: a report for 1.21 is not used when 1.21.1 is configured.
    if (!report || report->version != configured_version) return std::nullopt;
    return std::move(*report);
}

Result<void> write_command_report(const std::filesystem::path& server_dir, std::string_view version,
                                  const nlohmann::ordered_json& tree) {
    nlohmann::ordered_json report = nlohmann::ordered_json::object();
    report["version"] = version;
    report["tree"] = tree;
    return write_json_value(server_dir / command_report_file, report);
}

}  // namespace ruvo::server
