/*
 * Finds or installs the Java that a launch needs. ensure_java_runtime first tries to resolve an
 * existing Java, and only an error text asking for a download leads on to RuntimeInstall. That
 * class queries Adoptium, downloads, checks and unpacks into a staging folder, verifies the
 * executable and renames the folder into place. The long steps run as jobs on download threads
 * while the coroutine waits, which is why jobs may borrow its locals. A failure carries a flag
 * saying whether an installed Java may stand in, and cancellation is checked again before that
 * fallback.
 */
#include "versions/java/java_install.hpp"

#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/digest.hpp"
#include "core/http/endpoints.hpp"
#include "core/http/status.hpp"
#include "core/http/user_agent.hpp"
#include "core/names.hpp"
#include "core/remove_dir_with_retries.hpp"
#include "core/temp_path_guard.hpp"
#include "launch/basics/launch_log.hpp"
#include "versions/files/download_file.hpp"
#include "versions/files/download_threads.hpp"
#include "versions/java/java_archive.hpp"
#include "versions/java/java_major.hpp"
#include "versions/java/java_resolve.hpp"

namespace fs = std::filesystem;

namespace ruvo::versions {

namespace java_install_detail {

// Used for a missing or unusable name whatever the major is; its ending does not matter, as
// unpacking goes by the first bytes.
constexpr std::string_view default_archive_name = "jre21.zip";
constexpr std::chrono::seconds adoptium_time_limit{30};
constexpr double mebibyte = 1048576.0;

// A failure of the request, the download, its checks or the unpacking may fall back to an
// installed Java; one of verifying or activating the new runtime never does.
struct InstallFailure {
    std::string text;
    bool may_fall_back = true;
};
using InstallResult = std::expected<JavaCandidate, InstallFailure>;

// Leaves may_fall_back at its default of true, so ensure_java_runtime may go on to try an
// installed Java.
std::unexpected<InstallFailure> fallible(std::string text) { return std::unexpected(InstallFailure{std::move(text)}); }
std::unexpected<InstallFailure> final_failure(std::string text) {
    return std::unexpected(InstallFailure{std::move(text), false});
}

std::string search_header() {
    std::string header = "─── Java Search ";
    // The dash takes three bytes in UTF-8, so it is appended as a string; the fill constructor of
    // std::string repeats a single char.
    for (int i = 0; i < 27; ++i) header += "─";
    return header;
}

// The major a "NEEDS_DOWNLOAD:{n}" text asks for.
std::uint32_t major_to_install(std::string_view text, std::uint32_t target) {
    while (text.starts_with(needs_download_prefix)) text.remove_prefix(needs_download_prefix.size());
    // "NEEDS_DOWNLOAD:21" gives 21; a remainder that is not a number gives the target instead.
    return parse_java_major_text(text).value_or(target);
}

bool asks_for_download(std::string_view text) {
    return text.size() >= 15 && text.starts_with(needs_download_prefix);
}

// The archive's SHA-256, 64 KiB at a time, polling the launch's cancellation.
Result<std::string> sha256_of_file(const fs::path& file, const launch::LaunchStop& stop) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return os_error();
    auto digest = core::Digest::create("sha256");
    if (!digest) return fail(digest.error());
    std::vector<char> block(65536);
    while (in) {
        if (auto live = launch::check_launch_cancelled(stop); !live) return fail(live.error());
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        // The last read usually comes up short and sets eof and fail, yet its bytes still belong
        // to the digest. A file of 100000 bytes arrives as 65536 and then 34464 bytes.
        digest->update(std::string_view(block.data(), static_cast<std::size_t>(in.gcount())));
    }
    // The loop ends on a read error as well; badbit tells that apart from the normal end of the
    // file.
    if (in.bad()) return os_error();
    return digest->finish_hex();
}

// Compares the length before hashing, which is cheap and gives a cut-off download its own message.
// A wrong length, a missing checksum or a wrong digest also deletes the archive; whether that
// deletion worked is ignored, since the check has failed either way.
Result<void> check_archive(const fs::path& archive, const AdoptiumPackage& package, const launch::LaunchStop& stop) {
    std::error_code error;
    const auto length = fs::file_size(archive, error);
    if (error) return fail(fmt::format("Could not inspect downloaded Java archive: {}", os_error_text(error.value())));
    // Zero means the reply gave no usable size, and then the digest alone decides.
    if (package.size != 0 && length != package.size) {
        fs::remove(archive, error);
        return fail(fmt::format("Java download was incomplete (received {} of {} bytes).", length, package.size));
    }
    // A missing checksum is a refusal, not a pass, so the archive is not unpacked without a
    // comparison.
    if (!package.sha256) {
        fs::remove(archive, error);
        return fail("Java archive failed its SHA-256 check: Adoptium published no checksum for it.");
    }
    auto digest = sha256_of_file(archive, stop);
    if (!digest) return fail(digest.error());
    if (!core::digest_matches(*digest, *package.sha256)) {
        fs::remove(archive, error);
        return fail(fmt::format("Java archive failed its SHA-256 check (expected {}, got {}).", *package.sha256,
                                *digest));
    }
    return {};
}

// Everything of one installation that runs on a download thread.
class RuntimeInstall {
public:
    // The app, log and search options are kept as references and must outlive this object and its
    // run; the client and the stop are held by value.
    RuntimeInstall(core::AppHandle& app, std::vector<std::string>& log, core::http::HttpClient client,
                   launch::LaunchStop stop, const JavaSearchOptions& search, std::uint32_t major)
        : app_(app), log_(log), client_(std::move(client)), stop_(std::move(stop)), search_(search), major_(major) {}

    boost::asio::awaitable<InstallResult> run(const fs::path& runtime, const fs::path& staging);

private:
    // Also called by activate on a download thread. run is suspended meanwhile, so the two do not
    // write to the log at the same time.
    void say(std::string line) { launch::push_launch_log(app_, log_, std::move(line)); }

    // Jobs are named locals before their co_await (g++ 12 destroys the captures of a lambda
    // written inside a co_await expression twice).
    template <class T>
    using Job = std::move_only_function<T(std::stop_token)>;

    boost::asio::awaitable<Result<AdoptiumPackage>> ask_adoptium();
    InstallResult activate(const fs::path& runtime, const fs::path& staging);

    core::AppHandle& app_;
    std::vector<std::string>& log_;
    core::http::HttpClient client_;
    launch::LaunchStop stop_;
    const JavaSearchOptions& search_;
    std::uint32_t major_;
};

boost::asio::awaitable<Result<AdoptiumPackage>> RuntimeInstall::ask_adoptium() {
    const std::string url = adoptium_assets_url(major_);
    say(fmt::format("  Adoptium API: {}", url));
    launch::emit_launch_progress(app_, fmt::format("Fetching Java {} download URL...", major_), 0.92F);
    core::http::Request request{.url = url};
    request.headers.set("User-Agent", core::http::public_user_agent());
    const core::http::TransferOptions options{.cancel = stop_.token(), .time_limit = adoptium_time_limit};
    // The job's own token goes unused because the options already carry the launch's. Request and
    // options are copied in, leaving only this object borrowed.
    Job<Result<core::http::Response>> send = [this, request, options](std::stop_token) {
        return client_.send(request, options);
    };
    auto sent = co_await on_download_thread<Result<core::http::Response>>(std::move(send));
    if (!sent) {
        // Once the launch is stopped the transport may fail with some other wording, so the
        // standard cancellation result replaces it instead of a report that the API is
        // unreachable.
        if (launch::is_launch_cancelled(sent.error()) || stop_.cancelled()) co_return launch::launch_cancelled();
        co_return fail(fmt::format("Adoptium API unreachable: {}", sent.error()));
    }
    if (sent->status >= 400 && sent->status <= 599) {
        co_return fail(fmt::format("Adoptium API returned an error: {}",
                                   core::http::status_for_url_text(sent->status, url)));
    }
    // Any other status is judged by its body: one that is not the expected JSON fails in the
    // reader.
    co_return read_adoptium_package(sent->body);
}

// Probes the staged executable and then swaps the folder in. The order matters: an existing
// runtime is removed only after the new one has reported the right major, so a bad download does
// not cost a working installation. A missing executable in staging still allows a fallback, while
// every later failure here is final.
InstallResult RuntimeInstall::activate(const fs::path& runtime, const fs::path& staging) {
    const auto executable = find_java_in_dir(staging);
    if (!executable) return fallible(fmt::format("Java executable not found after extraction in: {}", path_text(staging)));
    say(fmt::format("  Java installed: {}", path_text(*executable)));
    const auto probe = probe_java_version(path_text(*executable), search_.probe);
    // The major must match exactly: when 21 is wanted, a runtime that reports 22 is rejected too.
    if (!probe || probe->major != major_) {
        (void)core::remove_dir_with_retries(staging, 3);
        if (!probe) return final_failure(fmt::format("Downloaded Java {} could not be executed or verified.", major_));
        return final_failure(fmt::format("Downloaded Java runtime has unexpected version {} (expected {}).",
                                         probe->major, major_));
    }
    std::error_code error;
    // symlink_status looks at the path itself, so a dangling link counts as existing. The old
    // runtime has to go first because a rename cannot replace a directory that has content.
    if (fs::exists(fs::symlink_status(runtime, error))) {
        if (auto removed = core::remove_dir_with_retries(runtime, 5); !removed) return final_failure(removed.error());
    }
    // Staging lies beside the runtime in the same parent folder, so the whole tree appears under
    // its final name in one step.
    fs::rename(staging, runtime, error);
    if (error) {
        return final_failure(fmt::format("Could not activate the downloaded Java runtime ({}): {}", path_text(runtime),
                                         os_error_text(error.value())));
    }
    // The path found earlier points into staging and is stale after the rename, so the search is
    // repeated.
    const auto installed = find_java_in_dir(runtime);
    if (!installed) {
        return final_failure(fmt::format("Java executable not found after installation in: {}", path_text(runtime)));
    }
    say(fmt::format("  Installed: {} (Java {})", path_text(*installed), probe->major));
    return JavaCandidate{path_text(*installed), probe->major};
}

// Runs the steps in order and marks each failure up to the extraction as fallible, cancellation
// included; ensure_java_runtime separates cancellation out afterwards. From there on activate
// decides which failures are final.
boost::asio::awaitable<InstallResult> RuntimeInstall::run(const fs::path& runtime, const fs::path& staging) {
    auto package = co_await ask_adoptium();
    if (!package) co_return fallible(package.error());
    // 47185920 bytes are shown as 45 MB; an unknown size is 0 and is shown as 0 MB.
    const double mb = static_cast<double>(package->size) / mebibyte;
    say(fmt::format("  Download: {} ({:.0f} MB)", package->name, mb));
    launch::emit_launch_progress(app_, fmt::format("Downloading Java {} JRE ({:.0f} MB)...", major_, mb), 0.93F);
    // Kept inside staging, so that clearing staging after a failure takes the archive along.
    const fs::path archive = staging / "download" / package->name;
    auto downloaded = co_await download_file_checked(client_, package->link, archive, std::nullopt, stop_);
    if (!downloaded) {
        // The cancellation text goes on without a prefix, so that it can still be recognised.
        if (launch::is_launch_cancelled(downloaded.error())) co_return fallible(downloaded.error());
        co_return fallible(fmt::format("Java download failed: {}", downloaded.error()));
    }
    Job<Result<void>> check = [&](std::stop_token) { return check_archive(archive, *package, stop_); };
    auto checked = co_await on_download_thread<Result<void>>(std::move(check));
    if (!checked) co_return fallible(checked.error());
    std::error_code error;
    say(fmt::format("  Download complete: {:.1f} MB", static_cast<double>(fs::file_size(archive, error)) / mebibyte));
    launch::emit_launch_progress(app_, fmt::format("Extracting Java {} JRE...", major_), 0.96F);
    say(fmt::format("  Extracting to: {}", path_text(staging)));
    Job<Result<void>> extract = [&](std::stop_token) { return extract_java_runtime(archive, staging, stop_); };
    auto extracted = co_await on_download_thread<Result<void>>(std::move(extract));
    if (!extracted) co_return fallible(fmt::format("Java extraction failed: {}", extracted.error()));
    // The archive lies in the folder that is about to be renamed and would otherwise move into the
    // runtime with it.
    fs::remove(archive, error);
    Job<InstallResult> activation = [&](std::stop_token) { return activate(runtime, staging); };
    co_return co_await on_download_thread<InstallResult>(std::move(activation));
}

// Makes the staging folder afresh, removing what an interrupted installation left.
Result<void> prepare_staging(const fs::path& runtime, const fs::path& staging) {
    std::error_code error;
    fs::create_directories(runtime.parent_path(), error);
    if (error) return fail(os_error_text(error.value()));
    // Old files would mix with the new extraction, and the search for the executable could then
    // find one of them.
    if (fs::exists(fs::symlink_status(staging, error))) {
        if (auto removed = core::remove_dir_with_retries(staging, 5); !removed) return removed;
    }
    fs::create_directories(staging, error);
    if (error) return fail(os_error_text(error.value()));
    return {};
}

}  // namespace java_install_detail

std::string adoptium_assets_url(std::uint32_t major) {
    return fmt::format("{}/v3/assets/latest/{}/hotspot?os=linux&architecture=x64&image_type=jre",
                       core::http::endpoints().adoptium_api, major);
}

Result<AdoptiumPackage> read_adoptium_package(std::string_view body) {
    nlohmann::json reply;
    try {
        reply = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception& error) {
        return fail(fmt::format("Invalid Adoptium API response: {}", error.what()));
    }
    if (!reply.is_array()) return fail("Invalid Adoptium API response: expected a JSON array");
    if (reply.empty()) return fail("Adoptium API: no releases found");
    // Steps down to the package object of the first release. A missing step leaves null, which
    // text_at treats as no value, so it surfaces as a missing download URL.
    const nlohmann::json* package = &reply.front();
    for (const char* key : {"binary", "package"}) {
        package = package->is_object() && package->contains(key) ? &(*package)[key] : nullptr;
        if (package == nullptr) break;
    }
    const auto text_at = [&](const char* key) -> std::optional<std::string> {
        if (package == nullptr || !package->is_object() || !package->contains(key) || !(*package)[key].is_string()) {
            return std::nullopt;
        }
        return (*package)[key].get<std::string>();
    };
    AdoptiumPackage found;
    const auto link = text_at("link");
    if (!link) return fail("Adoptium API: download URL missing");
    found.link = *link;
    const auto name = text_at("name");
    // The name becomes part of a path under staging, so one that is_safe_file_name refuses gives
    // way to the default.
    found.name = name && core::is_safe_file_name(*name) ? *name : std::string(java_install_detail::default_archive_name);
    // The link check above has already returned for a null package, so the dereference is valid
    // here. A missing, negative or fractional size stays 0, and check_archive then skips the
    // length comparison.
    if (package->contains("size") && (*package)["size"].is_number_unsigned()) {
        found.size = (*package)["size"].get<std::uint64_t>();
    }
    found.sha256 = text_at("checksum");
    return found;
}

// g++ 12 reports Asio's frame allocator and deallocator as a mismatched pair once another
// coroutine is inlined here (a false positive of g++ 12 with coroutine frames).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
boost::asio::awaitable<Result<JavaCandidate>> ensure_java_runtime(core::AppHandle& app, std::vector<std::string>& log,
                                                                  core::http::HttpClient client,
                                                                  settings::Settings settings,
                                                                  std::uint32_t required_major, launch::LaunchStop stop,
                                                                  JavaSearchOptions search) {
    using namespace java_install_detail;
    // Set before the first use of the options, so that probes by the resolver, the installer and
    // the fallback all see the launch's stop.
    search.probe.stop = stop.token();
    const auto say = [&](std::string line) { launch::push_launch_log(app, log, std::move(line)); };
    say(search_header());
    say(fmt::format("  Required Java: {}", required_major));
    // A Java chosen in the settings is refused when it is too old: 17 fails if 21 is required,
    // before any search or download.
    if (settings.java_major_version && *settings.java_major_version < required_major) {
        co_return fail(settings_java_too_low_text(*settings.java_major_version, required_major));
    }
    const std::uint32_t target = settings.java_major_version.value_or(required_major);
    say(fmt::format("  Target Java:   {} ({})", target, settings.java_major_version ? "from settings" : "auto"));
    std::move_only_function<Result<JavaChoice>(std::stop_token)> resolve = [&](std::stop_token) {
        return resolve_configured_java(app, settings, required_major, search);
    };
    auto choice = co_await on_download_thread<Result<JavaChoice>>(std::move(resolve));
    if (choice) {
        say(fmt::format("  Found ({}): {} (Java {})", choice->source, choice->path, choice->version));
        co_return JavaCandidate{choice->path, choice->version};
    }
    // The resolver signals the need for a download through its error text; any other error ends
    // the stage here.
    if (!asks_for_download(choice.error())) co_return fail(choice.error());
    const std::uint32_t major = major_to_install(choice.error(), target);
    say(fmt::format("  No Java {} found locally. Downloading…", major));

    auto runtime = java_runtime_dir(app, major);
    if (!runtime) co_return fail(runtime.error());
    if (!runtime->has_parent_path()) co_return fail("Invalid Java runtime directory.");
    const fs::path staging = runtime->parent_path() / fmt::format(".java-{}.installing", major);
    if (auto prepared = prepare_staging(*runtime, staging); !prepared) co_return fail(prepared.error());
    const core::TempPathGuard staging_guard(staging);

    RuntimeInstall install(app, log, client, stop, search, major);
    auto installed = co_await install.run(*runtime, staging);
    if (installed) co_return *installed;
    if (!installed.error().may_fall_back) co_return fail(installed.error().text);

    (void)core::remove_dir_with_retries(staging, 3);
    // Cancellation arrives as an ordinary fallible failure. Without this check a stopped launch
    // would go on to look for another Java.
    if (auto live = launch::check_launch_cancelled(stop); !live) co_return fail(live.error());
    // With a major fixed in the settings no substitute is sought.
    if (!settings.java_major_version) {
        std::move_only_function<std::optional<JavaCandidate>(std::stop_token)> fallback = [&](std::stop_token) {
            return choose_java_candidate(find_java_candidates(search), major, false, search.probe);
        };
        if (auto found = co_await on_download_thread<std::optional<JavaCandidate>>(std::move(fallback))) {
            say(fmt::format("  WARNING: Java {} download failed: {}", major, installed.error().text));
            say(fmt::format("  Falling back to compatible system Java {}: {}", found->major, found->path));
            co_return *found;
        }
    }
    // Without a usable candidate the reason for the failed installation is reported, not the
    // fruitless search.
    co_return fail(installed.error().text);
}

#pragma GCC diagnostic pop

}  // namespace ruvo::versions
