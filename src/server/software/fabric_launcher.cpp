/*
 * Picks a loader and an installer from two JSON lists of the meta service and downloads the server
 * JAR that belongs to the pair. The requests run one after the other, and the first failure ends
 * the fetch with its error. The bytes are held in memory and returned to the caller; nothing is
 * written to disk here.
 */
#include "server/software/fabric_launcher.hpp"

#include <optional>

#include "core/http/endpoints.hpp"
#include "core/http/provider_client.hpp"
#include "core/http/provider_hosts.hpp"
#include "core/names.hpp"
#include "core/zip/archive.hpp"

namespace ruvo::server::software {

namespace {

// The "version" text of the first element whose "stable" is true; none when that element has
// no text version (later ones are not tried) or no element is stable.
std::optional<std::string> first_stable_version(const std::vector<nlohmann::ordered_json>& list, bool nested) {
    for (const auto& element : list) {
        const auto* holder = &element;
        if (nested) {
            // Loader lists wrap each build in a "loader" object, while installer lists hold the
            // builds directly. Elements of another shape are skipped, not treated as an error.
            if (!element.is_object() || !element.contains("loader")) continue;
            holder = &element["loader"];
        }
        if (!holder->is_object()) continue;
        const auto stable = holder->find("stable");
        // Only the JSON boolean true counts; a text "true" or a missing member passes the element
        // over.
        if (stable == holder->end() || *stable != true) continue;
        const auto version = holder->find("version");
        if (version == holder->end() || !version->is_string()) return std::nullopt;
        return version->get<std::string>();
    }
    return std::nullopt;
}

// Takes the bytes by value because the archive consumes them; the caller passes a copy and still
// has the JAR to return.
bool opens_as_jar(std::string bytes) {
    auto archive = core::zip::Archive::from_bytes(std::move(bytes));
    return archive && archive->find("META-INF/MANIFEST.MF") != nullptr;
}

}  // namespace

Result<std::string> fetch_fabric_server_launcher(const core::http::HttpClient& client, std::string_view minecraft_version) {
    const auto base = core::http::endpoints().fabric_meta;
    const auto hosts = core::http::fabric_meta_hosts();
    // Drops one trailing slash so that the joined paths do not begin with a double slash.
    const auto root = base.ends_with('/') ? base.substr(0, base.size() - 1) : base;
    const auto loader_path = root + "/v2/versions/loader/" + std::string(minecraft_version);

    auto loaders = core::http::fetch_provider_json_array(client, loader_path, hosts);
    if (!loaders) return fail(std::move(loaders.error()));
    const auto loader = first_stable_version(*loaders, true);
    if (!loader) return fail(std::string(no_fabric_loader_text));
    auto installers = core::http::fetch_provider_json_array(client, root + "/v2/versions/installer", hosts);
    if (!installers) return fail(std::move(installers.error()));
    const auto installer = first_stable_version(*installers, false);
    if (!installer) return fail(std::string(no_fabric_launcher_text));
    // Both versions come from the network and become path segments of the next URL, so each must
    // pass as a plain file name before it is joined in.
    if (auto safe = core::validate_server_file_name(*loader); !safe) return fail(std::move(safe.error()));
    if (auto safe = core::validate_server_file_name(*installer); !safe) return fail(std::move(safe.error()));

    // For Minecraft 1.20.1, loader 0.15.0 and installer 1.0.0 the path ends in
    // /v2/versions/loader/1.20.1/0.15.0/1.0.0/server/jar.
    auto jar = core::http::provider_get(client, loader_path + "/" + *loader + "/" + *installer + "/server/jar", hosts,
                                        fabric_launcher_limit);
    if (!jar) return fail(std::move(jar.error()));
    if (!opens_as_jar(*jar)) return fail(std::string(fabric_launcher_not_jar_text));
    return std::move(*jar);
}

}  // namespace ruvo::server::software
