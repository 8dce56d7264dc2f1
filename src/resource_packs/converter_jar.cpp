/*
 * Supplies the converter's jar, from disk when it matches the configured SHA-256 and from the
 * network otherwise. A download is held in memory, checked for size, signature and digest, and
 * only then written beside its final place and renamed. One mutex covers the whole sequence, so a
 * caller that waited finds the finished jar on disk. Any failure is returned as text and the next
 * call starts over.
 */
#include "resource_packs/converter_jar.hpp"

#include <chrono>
#include <fstream>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "core/digest.hpp"
#include "core/folders.hpp"
#include "core/http/client.hpp"
#include "core/http/endpoints.hpp"
#include "core/read_file.hpp"

namespace ruvo::resource_packs {

namespace fs = std::filesystem;

namespace converter_jar_detail {

constexpr std::string_view download_error_prefix = "Could not download ResourcePackConverter: ";

// A local static is created on first use, and C++ makes that creation thread-safe. The lock works
// within this process only.
std::mutex& ensure_jar_mutex() {
    static std::mutex mutex;
    return mutex;
}

// A stalled release host must not hold a conversion for ever.
core::http::ClientSettings converter_client_settings() {
    return {.connect_timeout = std::chrono::seconds(20),
            .read_timeout = std::chrono::seconds(45),
            .overall_timeout = std::chrono::minutes(10)};
}

bool starts_with_pk(std::string_view bytes) { return bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == 'K'; }

bool has_digest(std::string_view bytes, std::string_view expected) {
    // An unset digest matches nothing, so a jar on disk is not accepted either.
    if (expected.empty()) return false;
    auto digest = core::digest_hex(bytes, "sha256");
    return digest && core::digest_matches(*digest, expected);
}

bool jar_on_disk_is_current(const fs::path& jar, std::string_view expected) {
    // The size and the first two bytes are checked first, so a truncated or foreign file is turned
    // down without reading and hashing all of it.
    if (!is_valid_converter_jar(jar)) return false;
    auto bytes = core::read_file_bytes(jar);
    return bytes && has_digest(*bytes, expected);
}

Result<std::string> download_jar(const core::http::Endpoints& config) {
    auto client = core::http::HttpClient::create(converter_client_settings());
    if (!client) return fail(std::string(download_error_prefix) + client.error());
    core::http::TransferOptions options;
    // The body is kept in memory, so the transfer is capped at 64 MiB.
    options.max_bytes = converter_jar_max_size;
    auto response = client->send(core::http::Request{.url = config.resource_pack_converter_url}, options);
    if (!response) return fail(std::string(download_error_prefix) + response.error());
    // An HTTP error status still arrives as a response, so it needs a check apart from the
    // transport error above.
    if (auto status = response->error_for_status(); !status) {
        return fail(fmt::format("Could not download ResourcePackConverter (HTTP {}).", status.error()));
    }
    return std::move(response->body);
}

Result<void> write_jar(const fs::path& tools, const fs::path& jar, std::string_view body) {
    // Lies in the same folder as the jar, so the rename stays within one file system and readers
    // see either no new jar or a complete one. A leftover from an interrupted write is truncated.
    const fs::path partial = tools / fmt::format("ResourcePackConverter-{}.jar.partial", converter_version);
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) return os_error();
        out.write(body.data(), static_cast<std::streamsize>(body.size()));
        // Closed by hand before the test, because buffered bytes may fail to reach the disk only
        // now; the destructor would swallow that error.
        out.close();
        if (!out) return os_error();
    }
    std::error_code ec;
    fs::rename(partial, jar, ec);
    if (ec) return os_error(ec.value());
    return {};
}

}  // namespace converter_jar_detail

using namespace converter_jar_detail;

fs::path converter_jar_path(const fs::path& app_data) {
    return app_data / "tools" / fmt::format("ResourcePackConverter-{}.jar", converter_version);
}

bool is_valid_converter_jar(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    // Exactly 100,000 bytes is accepted, 99,999 is not.
    if (ec || size < converter_jar_min_size) return false;
    // Close-on-exec keeps the descriptor out of child programs started meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char head[2];
    std::size_t got = 0;
    // A read may deliver one byte or be interrupted by a signal, so it repeats until both bytes
    // are in. End of file or another error leaves got below 2, and the result is false.
    while (got < 2) {
        const ssize_t n = ::read(fd, head + got, 2 - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return got == 2 && head[0] == 'P' && head[1] == 'K';
}

Result<fs::path> ensure_converter_jar(const core::AppHandle* app) {
    // Held during the download as well, so a second caller can wait for minutes.
    std::lock_guard lock(ensure_jar_mutex());
    const fs::path tools = core::app_data_folder(app) / "tools";
    std::error_code ec;
    fs::create_directories(tools, ec);
    if (ec) return os_error(ec.value());
    const fs::path jar = converter_jar_path(core::app_data_folder(app));
    const auto config = core::http::endpoints();
    // The usual way out: a matching jar needs no network.
    if (jar_on_disk_is_current(jar, config.resource_pack_converter_sha256)) return jar;
    // Without a configured digest no jar can be trusted, so none is fetched either.
    if (config.resource_pack_converter_sha256.empty()) return fail(std::string(invalid_converter_jar_error));
    // A jar that failed the check goes before the download, so a failed download leaves no
    // rejected jar behind. An error here is ignored, since the later rename replaces the file
    // anyway.
    fs::remove(jar, ec);
    auto body = download_jar(config);
    if (!body) return fail(body.error());
    // All three tests run on the bytes in memory, so a rejected body never reaches the tools
    // folder.
    if (body->size() < converter_jar_min_size || !starts_with_pk(*body) ||
        !has_digest(*body, config.resource_pack_converter_sha256)) {
        return fail(std::string(invalid_converter_jar_error));
    }
    if (auto written = write_jar(tools, jar, *body); !written) return fail(written.error());
    return jar;
}

}  // namespace ruvo::resource_packs
