/*
 * Runs the front end's world commands on the local server's folder. Listing only finds the folder
 * and reads it. The commands that change files pass their work as a callable to one shared
 * wrapper, which makes the checks, holds the guard and reduces the outcome to success or an error
 * text.
 */
#include "server/worlds/world_commands.hpp"

#include "server/state/local_server_dir.hpp"
#include "server/state/operation_guard.hpp"
#include "server/state/server_control.hpp"
#include "server/worlds/world_create.hpp"
#include "server/worlds/world_export.hpp"
#include "server/worlds/world_select.hpp"

namespace ruvo::server {

namespace {

// Closing flag, server folder, then the file guard held around `work`.
template <class Work>
Result<void> with_server_files(core::AppHandle& app, LocalServerState& state, Work work) {
    if (auto open = ensure_not_closing(state); !open) return open;
    auto dir = local_server_dir(app);
    if (!dir) return fail(std::move(dir.error()));
    // The guard needs a name: it lives to the end of the function and so covers all of `work`. An
    // unnamed temporary would be gone before the work began.
    auto guard = ensure_server_stopped(state);
    if (!guard) return fail(std::move(guard.error()));
    // The work may return a value of its own, as creating a world returns a text. Only its error
    // is passed on, which lets one wrapper serve results of different types.
    auto done = work(*dir);
    if (!done) return fail(std::move(done.error()));
    return {};
}

}  // namespace

Result<std::vector<WorldSummary>> local_server_worlds(core::AppHandle& app) {
    auto dir = local_server_dir(app);
    if (!dir) return fail(std::move(dir.error()));
    return list_worlds(*dir);
}

Result<void> local_server_select_world(core::AppHandle& app, LocalServerState& state, std::string world_id) {
    // Capturing by reference is enough here and below, because the wrapper calls the work before
    // it returns and the parameters are still alive.
    return with_server_files(app, state, [&](const std::filesystem::path& dir) { return select_world_files(dir, world_id); });
}

Result<void> local_server_create_world(core::AppHandle& app, LocalServerState& state, std::string name,
                                       std::string seed, std::string world_type, std::int32_t min_y,
                                       std::int32_t height) {
    return with_server_files(app, state, [&](const std::filesystem::path& dir) {
        return create_world_files(dir, name, seed, world_type, min_y, height);
    });
}

Result<void> local_server_import_world(core::AppHandle& app, LocalServerState& state, std::string source,
                                       std::string name) {
    return with_server_files(app, state, [&](const std::filesystem::path& dir) { return import_world_files(dir, source, name); });
}

Result<void> local_server_export_world(core::AppHandle& app, LocalServerState& state, std::string world_id,
                                       std::string destination) {
    return with_server_files(app, state, [&](const std::filesystem::path& dir) {
        return export_world_files(dir, world_id, destination);
    });
}

}  // namespace ruvo::server
