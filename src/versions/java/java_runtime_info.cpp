/*
 * Gathers what the settings screen shows about Java for one game version. java_runtime_info picks
 * the settings and the version, learns the required major from the fetched record or, failing
 * that, from local knowledge, and then has look_up_java search the machine on a download thread. A
 * step that fails leaves its fields empty or falls back rather than ending the report. The launch
 * fields come from resolve_configured_java, the same decision a launch would get.
 */
#include "versions/java/java_runtime_info.hpp"

#include "core/http/clients.hpp"
#include "core/json/json.hpp"
#include "settings/settings_file.hpp"
#include "versions/files/download_threads.hpp"
#include "versions/files/version_loading.hpp"
#include "versions/java/java_major.hpp"
#include "versions/java/java_resolve.hpp"

namespace ruvo::versions {

namespace java_runtime_info_detail {

// Used when neither the caller nor the settings name a version.
constexpr std::string_view default_report_version = "1.21";

// `launch` starts as a failure only to have a value; look_up_java replaces it before the result is
// handed back.
struct JavaLookups {
    std::optional<JavaCandidate> detected;
    Result<JavaChoice> launch = fail("");
};

// The searches of the report; the probe cache makes the second pass over the candidates cheap.
JavaLookups look_up_java(const core::AppHandle& app, const settings::Settings& settings, std::uint32_t required,
                         const JavaSearchOptions& search) {
    JavaLookups found;
    found.detected = detect_newest_java(find_java_candidates(search), search.probe);
    found.launch = resolve_configured_java(app, settings, required, search);
    return found;
}

}  // namespace java_runtime_info_detail

std::string serialize_java_runtime_info(const JavaRuntimeInfo& info) { return json::write_record_compact(info); }

boost::asio::awaitable<Result<VersionDetails>> fetch_version_details(const core::AppHandle& app,
                                                                     core::http::HttpClient client,
                                                                     std::string version_id) {
    // Three steps, each ending the coroutine with its own error: get the record's text, parse it,
    // then load the bases it builds on. java_runtime_info treats any of these errors as a reason
    // to use the local rule.
    auto text = co_await fetch_version_json(client, app, std::move(version_id));
    if (!text) co_return fail(text.error());
    auto details = read_version_details(*text);
    if (!details) co_return fail(details.error());
    co_return co_await load_version_details(client, app, std::move(*details));
}

boost::asio::awaitable<JavaRuntimeInfo> java_runtime_info(core::AppHandle& app, std::optional<std::string> version_id,
                                                          std::optional<settings::Settings> settings_override,
                                                          JavaSearchOptions search) {
    // An override replaces the stored settings as a whole; the two are not merged field by field,
    // and the stored ones are then not read.
    const settings::Settings settings = settings_override ? std::move(*settings_override) : settings::load_settings(app);
    const std::string version = version_id ? *version_id
                                           : settings.selected_version.value_or(
                                                 std::string(java_runtime_info_detail::default_report_version));
    auto details = co_await fetch_version_details(app, core::http::shared_http_client(), version);
    // Without a fetched record, for instance offline, the stored record or the id rule answers:
    // "1.20.5" with nothing stored still gives 21.
    const std::uint32_t required = details ? record_java_major(*details) : local_required_java_major(app, version);

    // The searches start other programs and wait for them, so they are kept off the coroutine's
    // own thread. The lambda captures by reference; these locals and parameters live in the
    // coroutine's frame, which stays in place while it is suspended on the co_await below.
    std::move_only_function<java_runtime_info_detail::JavaLookups(std::stop_token)> look_up = [&](std::stop_token) {
        return java_runtime_info_detail::look_up_java(app, settings, required, search);
    };
    const auto found = co_await on_download_thread<java_runtime_info_detail::JavaLookups>(std::move(look_up));

    JavaRuntimeInfo info;
    if (found.detected) {
        info.detected_path = found.detected->path;
        info.detected_version = found.detected->major;
    }
    info.settings_executable = settings.java_executable;
    info.settings_major_override = settings.java_major_version;
    // On failure the three launch fields stay empty together, and the error text does not reach
    // the report.
    if (found.launch) {
        info.launch_path = found.launch->path;
        info.launch_version = found.launch->version;
        info.launch_source = found.launch->source;
    }
    const auto chosen = settings.java_major_version;
    // A settings major below the requirement is not shown as the target: with 17 required, a
    // setting of 21 gives 21 and a setting of 8 gives 17. In the second case the launch fields are
    // empty as well, because resolve_configured_java refused it.
    info.target_major = chosen && *chosen >= required ? *chosen : required;
    info.required_java = required;
    co_return info;
}

boost::asio::awaitable<JavaRuntimeInfo> get_java_runtime_info(core::AppHandle& app,
                                                              std::optional<std::string> version_id,
                                                              std::optional<settings::Settings> settings_override) {
    co_return co_await java_runtime_info(app, std::move(version_id), std::move(settings_override));
}

}  // namespace ruvo::versions
