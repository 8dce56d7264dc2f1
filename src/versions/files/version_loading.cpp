/*
 * Gives the text of one version record, downloading it only when the stored copy does not match
 * the manifest. The id is checked, looked up in a newly requested manifest, and the stored file is
 * hashed; after a download or a match alike, the text is read from disk. The blocking steps run on
 * download threads as small job types that point into the awaiting coroutine's data, which stays
 * alive because the await ends only after the job has returned.
 */
#include "versions/files/version_loading.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "core/names.hpp"
#include "core/read_file.hpp"
#include "core/text/utf8.hpp"
#include "versions/files/download_file.hpp"
#include "versions/files/download_sha1.hpp"
#include "versions/files/download_threads.hpp"

namespace ruvo::versions {

namespace version_loading_detail {

namespace fs = std::filesystem;

constexpr const char* app_data_missing_text = "The application data folder could not be found.";

// Creates the record's folder and tells whether the stored record is the listed one.
Result<bool> prepare_record_folder(const fs::path& record, const std::string& sha1, const launch::LaunchStop& stop) {
    std::error_code ec;
    fs::create_directories(record.parent_path(), ec);
    if (ec) return os_error(ec.value());
    // A missing or unreadable record gives false, which leads to a download; only a folder that
    // cannot be created is an error.
    return sha1_file(record, sha1, stop);
}

Result<std::string> read_record_text(const fs::path& record) {
    auto bytes = core::read_file_bytes(record);
    if (!bytes) return os_error(bytes.error());
    // Refused here so that callers get text they can parse as UTF-8; the message names the file.
    if (!core::is_valid_utf8(*bytes)) return fail(fmt::format("{} is not valid UTF-8 text.", record.string()));
    return std::move(*bytes);
}

// The blocking steps as jobs for a download thread (named types, see version_manifest.cpp).
struct PrepareRecordJob {
    // Borrowed pointers: what they point to must outlive the job.
    const fs::path* record;
    const std::string* sha1;
    const launch::LaunchStop* stop;
    // The job's own stop token is unused, so cancelling the await does not interrupt the hashing;
    // the launch's `stop` does, at the next block.
    Result<bool> operator()(std::stop_token) const { return prepare_record_folder(*record, *sha1, *stop); }
};

struct ReadRecordJob {
    const fs::path* record;
    Result<std::string> operator()(std::stop_token) const { return read_record_text(*record); }
};

boost::asio::awaitable<Result<bool>> prepare_record_folder_off_runtime(const fs::path& record,
                                                                       const std::string& sha1,
                                                                       const launch::LaunchStop& stop) {
    co_return co_await on_download_thread<Result<bool>>(PrepareRecordJob{&record, &sha1, &stop});
}

boost::asio::awaitable<Result<std::string>> read_record_text_off_runtime(const fs::path& record) {
    co_return co_await on_download_thread<Result<std::string>>(ReadRecordJob{&record});
}

}  // namespace version_loading_detail

boost::asio::awaitable<Result<std::string>> fetch_version_json(core::http::HttpClient client,
                                                               const core::AppHandle& app, std::string version_id,
                                                               launch::LaunchStop stop) {
    namespace detail = version_loading_detail;
    // Must come before the path is built, since the id becomes both a folder name and a file name.
    if (auto safe = core::validate_file_name(version_id); !safe) co_return fail(std::move(safe.error()));
    const auto app_data = app.app_data_dir();
    if (!app_data) co_return fail(detail::app_data_missing_text);
    // For "1.20.1" this is "versions/1.20.1/1.20.1.json" below the data folder.
    const auto record = *app_data / "versions" / version_id / (version_id + ".json");

    auto manifest = co_await load_version_manifest(client);
    if (!manifest) co_return fail(std::move(manifest.error()));
    // `entry` points into `manifest`, which therefore has to stay alive and unchanged until the
    // download has been given its values.
    const auto entry = std::ranges::find(manifest->versions, version_id, &ManifestEntry::id);
    if (entry == manifest->versions.end()) co_return fail(fmt::format("Version '{}' not found in manifest", version_id));

    const Result<bool> stored = co_await detail::prepare_record_folder_off_runtime(record, entry->sha1, stop);
    if (!stored) co_return fail(stored.error());
    // False also when `stop` was cancelled during the hashing; the download then checks `stop`
    // before its first attempt and returns the cancellation error.
    if (!*stored) {
        auto downloaded = co_await download_file_checked(client, entry->url, record, entry->sha1, stop);
        if (!downloaded) co_return fail(std::move(downloaded.error()));
    }
    co_return co_await detail::read_record_text_off_runtime(record);
}

}  // namespace ruvo::versions
