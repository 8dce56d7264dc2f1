#include "server/files/atomic_write.hpp"

#include <string>

#include "core/atomic_file.hpp"
#include "core/random.hpp"

namespace ruvo::server {

Result<void> write_server_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
    if (!path.has_relative_path()) return fail(std::string(invalid_server_path_text));
    // A fresh name per write lets two writes of one target run at once; the later rename wins.
    const std::string temp_name = ".ruvo-write-" + core::random_hex_token();
    return core::write_file_through(path, temp_name, bytes, core::file_mode_default, core::TempFileOpen::exclusive);
}

}  // namespace ruvo::server
