/*
 * Gathers what the preview builder needs, in order: a checked id, the merged record, the settings
 * and the app data folder. The first of these to fail ends the coroutine with its error, and the
 * command form only supplies the shared client.
 */
#include "core/http/clients.hpp"
#include "core/names.hpp"
#include "launch/jvm_args_preview.hpp"
#include "settings/settings_file.hpp"
#include "versions/java/java_runtime_info.hpp"

namespace ruvo::launch {

boost::asio::awaitable<Result<JvmArgsPreview>> jvm_args_preview(core::AppHandle& app, core::http::HttpClient client,
                                                                std::string version_id) {
    // Checked before the id reaches any path or request.
    if (auto valid = core::validate_file_name(version_id); !valid) co_return fail(valid.error());
    auto merged = co_await versions::fetch_version_details(app, std::move(client), version_id);
    if (!merged) co_return fail(merged.error());
    // Read after the fetch has finished, so settings saved while it ran are the ones shown.
    const settings::Settings settings = settings::load_settings(app);
    const auto app_data = app.app_data_dir();
    if (!app_data) co_return fail(std::string("unknown path"));
    co_return build_jvm_args_preview(*merged, version_id, settings, *app_data);
}

boost::asio::awaitable<Result<JvmArgsPreview>> get_version_jvm_args_preview(core::AppHandle& app,
                                                                            std::string version_id) {
    co_return co_await jvm_args_preview(app, core::http::shared_http_client(), std::move(version_id));
}

}  // namespace ruvo::launch
