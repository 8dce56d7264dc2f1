/*
 * Joins the front end's extension commands to the functions that do the work. Every command finds
 * the server folder through the application handle and returns the first error unchanged. Commands
 * that change files go through on_open_server, which first asks whether the application is
 * closing; listing, searching and looking for updates skip that question and take no server state.
 */
#include "server/extensions/extension_commands.hpp"

#include "server/extensions/content_actions.hpp"
#include "server/extensions/curseforge_install.hpp"
#include "server/extensions/extension_import.hpp"
#include "server/extensions/extension_install.hpp"
#include "server/extensions/extension_search.hpp"
#include "server/extensions/extension_updates.hpp"
#include "server/state/local_server_dir.hpp"
#include "server/state/server_control.hpp"

namespace ruvo::server {

namespace {

// Closing flag, then the server folder handed to `work`.
template <class Work>
Result<void> on_open_server(core::AppHandle& app, LocalServerState& state, Work work) {
    // Asked before the folder is looked up, so a closing application starts no new change. It is
    // asked once only; work that has begun is not stopped from here.
    if (auto open = ensure_not_closing(state); !open) return open;
    auto dir = local_server_dir(app);
    if (!dir) return fail(std::move(dir.error()));
    // Runs the work before returning, which is why the callers' lambdas may capture their
    // parameters by reference. Work that outlived this call would need copies.
    return work(*dir);
}

}  // namespace

Result<std::vector<Extension>> local_server_extensions(core::AppHandle& app) {
    auto dir = local_server_dir(app);
    if (!dir) return fail(std::move(dir.error()));
    return read_extensions(*dir);
}

// The project id and the world are passed on together, since one project can be recorded in more
// than one world.
Result<void> local_server_extension_change(core::AppHandle& app, LocalServerState& state, std::string project_id,
                                           std::optional<std::string> world, std::string action) {
    return on_open_server(app, state, [&](const std::filesystem::path& dir) {
        return apply_extension_action(state, dir, project_id, world, action);
    });
}

Result<nlohmann::ordered_json> local_server_extension_search(core::AppHandle& app, std::string kind, std::string query,
                                                             std::uint32_t offset, std::optional<std::string> engine) {
    auto dir = local_server_dir(app);
    if (!dir) return fail(std::move(dir.error()));
    return search_server_extensions(*dir, kind, query, offset, engine);
}

Result<void> local_server_extension_install(core::AppHandle& app, LocalServerState& state, std::string kind,
                                            std::string project_id, std::optional<std::string> world) {
    return on_open_server(app, state, [&](const std::filesystem::path& dir) {
        // The kind and the project id travel without a check here; judging them is left to the
        // install, as with the other commands.
        return install_extension_with_dependencies(dir, kind, project_id, state, world);
    });
}

Result<void> local_server_extension_import(core::AppHandle& app, LocalServerState& state, std::string kind,
                                           std::string source) {
    return on_open_server(app, state, [&](const std::filesystem::path& dir) {
        // The source text becomes a filesystem path in this call, and that temporary lasts until
        // the import returns.
        return import_custom_extension(state, dir, kind, source);
    });
}

Result<void> local_server_extension_install_cf(core::AppHandle& app, LocalServerState& state, std::string kind,
                                               std::uint64_t mod_id, std::uint64_t file_id, std::string url,
                                               std::string sha1, std::string title, std::optional<std::string> icon_url) {
    // Gathers the loose arguments into one value before the closing question; this only moves
    // strings, so a refusal afterwards leaves nothing to undo.
    const CurseForgeFile file{.kind = std::move(kind), .mod_id = mod_id, .file_id = file_id, .url = std::move(url),
                              .sha1 = std::move(sha1), .title = std::move(title), .icon_url = std::move(icon_url)};
    return on_open_server(app, state, [&](const std::filesystem::path& dir) {
        return install_curseforge_file(state, dir, file);
    });
}

Result<std::vector<std::string>> local_server_extension_updates(core::AppHandle& app) {
    auto dir = local_server_dir(app);
    if (!dir) return fail(std::move(dir.error()));
    return find_extension_updates(*dir);
}

}  // namespace ruvo::server
