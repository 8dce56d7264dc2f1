/*
 * Loads and saves the list of content records as JSON; both load functions read the fixed file
 * name in the server folder, while the writer takes a full path from its caller.
 */
#include "server/extensions/extension_records.hpp"

#include "server/files/server_json.hpp"

namespace ruvo::server {

Result<std::vector<Extension>> load_extension_records(const std::filesystem::path& server_dir) {
    return read_server_data<std::vector<Extension>>(server_dir / extensions_file);
}

Result<std::vector<Extension>> read_extensions(const std::filesystem::path& server_dir) {
    return load_extension_records(server_dir);
}

Result<void> write_extensions_json(const std::filesystem::path& path, const std::vector<Extension>& records) {
    return write_server_json(path, records);
}

}  // namespace ruvo::server
