/*
 * Downloads one video over HTTP into a partial file that a later call can resume, and gives it its
 * final name once it is done. download_video_file takes the partial file's size as the offset and
 * passes it to fetch_into_part, which sends the GET and lets a PartWriter handle the head and the
 * body. begin opens the file, so it must come before chunk and finish; as it returns nothing, its
 * error is stored and surfaces in those two.
 */
#include "media/video_transfer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "core/http/clients.hpp"
#include "core/http/status.hpp"
#include "core/read_file.hpp"
#include "core/atomic_file.hpp"
#include "media/default_video_entries.hpp"
#include "media/default_videos.hpp"
#include "media/download_state.hpp"

namespace ruvo::media {

namespace fs = std::filesystem;
namespace http = core::http;
using Clock = std::chrono::steady_clock;

namespace {

// Handed to the client as its read-timeout text and compared with the error that comes back, which
// tells a stall from other network failures.
constexpr std::string_view stall_marker = "default-video-stalled";

// Digits only, after at most one "+"; the "*" of an unknown total gives none. The limit is tested
// before multiplying: with 1844674407370955161 read so far, a next digit 5 just fits 64 bits,
// while 6 gives none instead of wrapping round.
std::optional<std::uint64_t> parse_total(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

bool printable_ascii(std::string_view text) {
    for (const char c : text) {
        if (c != '\t' && (c < ' ' || c > '~')) return false;
    }
    return true;
}

std::uint64_t file_size_or_zero(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

fs::path validator_path(const fs::path& partial) { return partial.string() + ".validator"; }

// ETag, else Last-Modified: what If-Range sends back so a replaced video restarts from 0.
std::optional<std::string> validator_of(const http::Response& response) {
    // A weak tag (W/) does not promise equal bytes, and If-Range needs that to join two pieces, so
    // Last-Modified is used instead.
    if (auto tag = response.headers.get("etag"); tag && !tag->starts_with("W/")) return tag;
    return response.headers.get("last-modified");
}

// The body of one answer as it streams into the ".part" file.
class PartWriter {
public:
    PartWriter(core::AppHandle& app, const fs::path& videos_dir, std::string_view name, fs::path partial,
               const DownloaderTuning& tuning)
        : app_(app), videos_dir_(videos_dir), name_(name), partial_(std::move(partial)), tuning_(tuning) {}
    ~PartWriter() { close(); }
    PartWriter(const PartWriter&) = delete;
    PartWriter& operator=(const PartWriter&) = delete;

    // The head of a 2xx answer: choose append or afresh, open the file, learn the total.
    void begin(const http::Response& response, std::uint64_t offset) {
        // A 200 to a range request carries the whole video, so the old bytes go. The offset must
        // be zeroed before the total is worked out: with 1000 bytes kept and Content-Length 5000,
        // the total would come out as 6000.
        if (response.status == 200 && offset > 0) {
            std::error_code ignored;
            fs::remove(partial_, ignored);
            offset = 0;
        }
        written_ = offset;
        expected_ = total_size_from_response(response, offset);
        const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (offset > 0 ? O_APPEND : O_TRUNC);
        fd_ = ::open(partial_.c_str(), flags, 0644);
        if (fd_ < 0) {
            error_ = os_error_text(errno);
            return;
        }
        std::error_code ignored;
        // A fresh file needs its own validator; the old one is removed first, so that an answer
        // that names none does not inherit it. A resumed file keeps the validator its first bytes
        // came with.
        if (offset == 0) {
            fs::remove(validator_path(partial_), ignored);
            if (auto validator = validator_of(response)) {
                static_cast<void>(core::write_file_atomic(validator_path(partial_), *validator));
            }
        }
        const auto now = tuning_.now();
        // Set one interval back so that the first chunk is reported at once.
        last_progress_ = now - tuning_.progress_every;
        window_start_ = now;
    }

    Result<void> chunk(std::string_view bytes) {
        if (!error_.empty()) return fail(error_);
        while (!bytes.empty()) {
            // write may take only part of the bytes, so the loop goes on with the rest. The error
            // is also stored, which lets fetch_into_part report it instead of the client's text.
            const auto n = ::write(fd_, bytes.data(), bytes.size());
            if (n <= 0) return fail(error_ = "Write failed: " + os_error_text(n < 0 ? errno : EIO));
            bytes.remove_prefix(static_cast<std::size_t>(n));
            add(written_, static_cast<std::uint64_t>(n));
            add(window_bytes_, static_cast<std::uint64_t>(n));
        }
        report_progress();
        cap_rate();
        return {};
    }

    // Flushes and closes; the bytes in the file.
    Result<std::uint64_t> finish() {
        if (!error_.empty()) return fail(error_);
        // The data must reach the disk before the caller renames the file, or a crash could leave
        // the final name with missing contents.
        if (fd_ >= 0 && ::fsync(fd_) != 0) return fail(os_error_text(errno));
        close();
        // A body that ends early is caught here when the total is known: 3000 bytes of 5000 fail,
        // and the partial file stays for a resume.
        if (expected_ && written_ != *expected_) {
            return fail(fmt::format("Incomplete download: {} bytes, expected {}", written_, *expected_));
        }
        return written_;
    }

    const std::string& error() const { return error_; }
    // True after a failed open too, so that begin is not run a second time.
    bool opened() const { return fd_ >= 0 || !error_.empty(); }

private:
    static void add(std::uint64_t& total, std::uint64_t more) {
        total = more > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                          : total + more;
    }

    void report_progress() {
        const auto now = tuning_.now();
        if (now - last_progress_ < tuning_.progress_every) return;
        const FileDownloadState state{DownloadStatus::downloading, written_, expected_};
        update_download_state(videos_dir_, name_, state);
        emit_default_video_progress(app_, {name_, state.status, state.bytes_downloaded, state.bytes_total});
        last_progress_ = now;
    }

    // Stretches a full window to at least a second: when the default 1,500,000 bytes arrive in 400
    // ms, it sleeps 600 ms. The next window starts after the sleep, so that the pause does not
    // count towards it.
    void cap_rate() {
        if (window_bytes_ < tuning_.rate_window_bytes) return;
        const auto elapsed = tuning_.now() - window_start_;
        if (elapsed < std::chrono::seconds(1)) {
            const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::seconds(1) - elapsed);
            if (tuning_.sleep) {
                tuning_.sleep(rest);
            } else {
                std::this_thread::sleep_for(rest);
            }
        }
        window_start_ = tuning_.now();
        window_bytes_ = 0;
    }

    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    core::AppHandle& app_;
    fs::path videos_dir_;
    std::string name_;
    fs::path partial_;
    const DownloaderTuning& tuning_;
    int fd_ = -1;
    std::string error_;
    std::uint64_t written_ = 0;
    std::optional<std::uint64_t> expected_;
    Clock::time_point last_progress_{};
    Clock::time_point window_start_{};
    std::uint64_t window_bytes_ = 0;
};

struct Answer {
    int status = 0;
    std::uint64_t size = 0;
};

// One GET streamed into the ".part" file. A non-2xx status comes back without a body written.
Result<Answer> fetch_into_part(core::AppHandle& app, const fs::path& videos_dir, std::string_view name,
                               const fs::path& partial, const std::string& url, std::uint64_t offset,
                               const DownloaderTuning& tuning, std::stop_token stop) {
    http::Request request{.url = url};
    // With 1000 bytes on disk this asks for "bytes=1000-". If-Range makes the server send the
    // whole video with a 200 if it has changed since, so that old and new bytes are not mixed.
    if (offset > 0) {
        request.headers.add("Range", fmt::format("bytes={}-", offset));
        if (const auto validator = core::read_file_bytes(validator_path(partial)); validator && !validator->empty()) {
            request.headers.add("If-Range", *validator);
        }
    }
    PartWriter writer(app, videos_dir, name, partial, tuning);
    bool answered = false;
    http::TransferOptions options;
    options.cancel = stop;
    options.read_timeout = tuning.stall;
    options.read_timeout_text = std::string(stall_marker);
    options.on_head = [&](const http::Response& head) {
        answered = true;
        // An error answer must not reach begin, which could truncate the partial file and replace
        // its validator.
        if (head.is_success()) writer.begin(head, offset);
    };
    options.body_sink = [&](std::string_view bytes) { return writer.chunk(bytes); };
    auto response = http::shared_http_client().send(request, options);
    if (!response) {
        // A silent server is a stall whether or not its head came.
        if (response.error() == stall_marker) {
            return fail(fmt::format("Download stalled for {} seconds",
                                    std::chrono::duration_cast<std::chrono::seconds>(tuning.stall).count()));
        }
        if (!answered) return fail("Network error: " + response.error());
        if (!writer.error().empty()) return fail(writer.error());
        return fail("Download interrupted: " + response.error());
    }
    // Returned as a value, not an error, because the caller retries on 416.
    if (!response->is_success()) return Answer{.status = response->status};
    if (!writer.opened()) writer.begin(*response, offset);  // a head the client did not report
    auto size = writer.finish();
    if (!size) return fail(size.error());
    return Answer{.status = response->status, .size = *size};
}

std::string status_failure(int status, const std::string& url) {
    return fmt::format("HTTP {} for {}", http::status_text(status), url);
}

}  // namespace

std::optional<std::uint64_t> total_size_from_response(const http::Response& response, std::uint64_t offset) {
    if (const auto range = response.headers.get("content-range"); range && printable_ascii(*range)) {
        const auto slash = range->rfind('/');
        const std::string_view total = slash == std::string::npos ? std::string_view(*range)
                                                                  : std::string_view(*range).substr(slash + 1);
        if (const auto value = parse_total(total); value && *value > 0) return value;
    }
    if (const auto length = response.headers.get("content-length")) {
        if (const auto value = parse_total(*length)) {
            return *value > std::numeric_limits<std::uint64_t>::max() - offset ? std::numeric_limits<std::uint64_t>::max()
                                                                                : offset + *value;
        }
    }
    return std::nullopt;
}

Result<std::uint64_t> download_video_file(core::AppHandle& app, const fs::path& launcher_data_dir,
                                          std::string_view name, const std::string& url,
                                          const DownloaderTuning& tuning, std::stop_token stop) {
    const fs::path videos_dir = default_videos_dir(launcher_data_dir);
    std::error_code ec;
    fs::create_directories(videos_dir, ec);
    if (ec) return os_error(ec.value());
    const fs::path partial = partial_video_path(launcher_data_dir, name);
    const fs::path final_path = default_video_path(launcher_data_dir, name);
    const std::uint64_t offset = file_size_or_zero(partial);

    const FileDownloadState starting{DownloadStatus::downloading, offset, std::nullopt};
    update_download_state(videos_dir, name, starting);
    emit_default_video_progress(app, {std::string(name), starting.status, offset, std::nullopt});

    auto answer = fetch_into_part(app, videos_dir, name, partial, url, offset, tuning, stop);
    // 416 means that nothing lies at or past the offset, as when all 5000 bytes are already there
    // and "bytes=5000-" is asked for. The file is dropped and fetched once more from 0; a second
    // failure is final.
    if (answer && answer->status == 416) {
        fs::remove(partial, ec);
        answer = fetch_into_part(app, videos_dir, name, partial, url, 0, tuning, stop);
    }
    if (!answer) return fail(answer.error());
    if (answer->status < 200 || answer->status >= 300) return fail(status_failure(answer->status, url));
    if (answer->size == 0) return fail("Downloaded file is empty");

    if (fs::exists(final_path, ec)) {
        // remove also returns false when the file is already gone; only a set error code counts as
        // failure.
        if (!fs::remove(final_path, ec) && ec) return os_error(ec.value());
    }
    fs::rename(partial, final_path, ec);
    if (ec) return os_error(ec.value());
    fs::remove(validator_path(partial), ec);
    static_cast<void>(app.allow_asset_path(final_path, false));

    const FileDownloadState done{DownloadStatus::complete, answer->size, answer->size};
    // Recorded after the rename, so that "complete" is not announced for a video that is not in
    // place.
    update_download_state(videos_dir, name, done);
    emit_default_video_progress(app, {std::string(name), done.status, answer->size, answer->size});
    return answer->size;
}

}  // namespace ruvo::media
