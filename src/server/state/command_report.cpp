#include "server/state/command_report.hpp"

#include "server/files/bounded_read.hpp"
#include "server/files/server_json.hpp"

namespace ruvo::server {

std::optional<CommandReport> load_command_report(const std::filesystem::path& server_dir,
                                                 std::string_view configured_version) {
    auto bytes = read_server_file_bounded(server_dir / command_report_file, command_report_limit);
    if (!bytes) return std::nullopt;
    auto value = nlohmann::json::parse(*bytes, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    const auto version = value.find("version");
    const auto tree = value.find("tree");
    if (version == value.end() || !version->is_string() || tree == value.end()) return std::nullopt;
    if (version->get_ref<const std::string&>() != configured_version) return std::nullopt;
    return CommandReport{.version = version->get<std::string>(), .tree = std::move(*tree)};
}

Result<void> write_command_report(const std::filesystem::path& server_dir, std::string_view version,
                                  const nlohmann::ordered_json& tree) {
    nlohmann::ordered_json report = nlohmann::ordered_json::object();
    report["version"] = version;
    report["tree"] = tree;
    return write_json_value(server_dir / command_report_file, report);
}

}  // namespace ruvo::server
