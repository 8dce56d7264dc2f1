/*
 * Lets a server through only when its extension list is absent or an empty array; the
 * configuration is loaded first merely to prove that it can be.
 */
#include "server/extensions/extension_check.hpp"

#include <nlohmann/json.hpp>

#include "server/config/server_config.hpp"
#include "server/files/server_json.hpp"

namespace ruvo::server {

Result<void> check_extensions_for_version(const std::filesystem::path& server_dir) {
    if (auto config = load_server_config(server_dir); !config) return fail(std::move(config.error()));
    auto bytes = read_server_data_file(server_dir / extensions_file_name);
    if (!bytes) return fail(std::move(bytes.error()));
    if (!*bytes) return {};
    // Parsing without exceptions turns broken JSON into a value that is no array, so it is refused
    // like a filled list.
    const auto list = nlohmann::ordered_json::parse(**bytes, nullptr, false);
    if (list.is_array() && list.empty()) return {};
    return fail(std::string(extensions_unavailable_text));
}

}  // namespace ruvo::server
