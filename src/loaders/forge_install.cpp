// The installation's order: what is awaited and what runs on the blocking pool.

#include "loaders/forge_install.hpp"

#include <algorithm>
#include <exception>

#include <fmt/format.h>

#include "core/runtime_asio.hpp"
#include "core/text/utf8.hpp"
#include "loaders/forge_install_steps.hpp"
#include "loaders/install_processor_run.hpp"
#include "versions/files/download_file.hpp"
#include "versions/files/download_sha1.hpp"

namespace ruvo::loaders {

namespace forge_install_detail {

// The kept installer when it is the published one, else a fresh download checked against it.
boost::asio::awaitable<Result<void>> fetch_installer(const LoaderBuild& build, const ForgeInstallLayout& layout,
                                                     const LoaderInstallPaths& paths, core::AppHandle& app,
                                                     std::vector<std::string>& log, const launch::LaunchStop& stop) {
    // The published hash is requested even when an installer is already on disk. Without it
    // neither the kept file nor a new one could be compared, so failing to get it ends the
    // installation.
    auto load_sha1 = [&] { return fetch_installer_sha1(paths.http_client, layout, build.installer_url, stop); };
    const Result<std::string> sha1 = co_await core::await_blocking(load_sha1);
    if (!sha1) co_return fail(sha1.error());
    // The type and size test comes first, so a missing or empty file is never hashed.
    auto kept_matches = [&] {
        return is_nonempty_regular_file(layout.installer) && versions::sha1_file(layout.installer, *sha1, stop);
    };
    if (co_await core::await_blocking(kept_matches)) co_return Result<void>();
    // A stop during the hashing can look like a mismatch. Asking again here keeps the progress
    // message and the download from starting after it.
    if (auto cancelled = launch::check_launch_cancelled(stop); !cancelled) co_return cancelled;
    emit_loader_progress(app, log, fmt::format("Downloading {} installer\u2026", layout.display_name));
    co_return co_await versions::download_file_checked(paths.http_client, build.installer_url, layout.installer,
                                                       *sha1, stop);
}

// Profile libraries, then the version JSON's; what nothing could place is handed back.
boost::asio::awaitable<Result<std::vector<ProfileLibrary>>> fetch_libraries(const OpenedInstaller& opened,
                                                                            const LoaderInstallPaths& paths,
                                                                            const launch::LaunchStop& stop) {
    // The pointers lead into `opened`, which the caller must keep alive and unchanged across every
    // await below.
    std::vector<const ProfileLibrary*> all;
    for (const auto& library : opened.profile.libraries) all.push_back(&library);
    for (const auto& library : opened.version.libraries) all.push_back(&library);
    std::vector<ProfileLibrary> unresolved;
    // Libraries are handled one after another, so the first failure leaves the later ones
    // untouched. A library named in both lists is normally found in place on its second turn.
    for (const ProfileLibrary* library : all) {
        if (auto cancelled = launch::check_launch_cancelled(stop); !cancelled) co_return fail(cancelled.error());
        auto place = [&] { return place_forge_library(*library, *opened.archive, paths.libraries, stop); };
        const Result<PlacedLibrary> placed = co_await core::await_blocking(place);
        if (!placed) co_return fail(placed.error());
        // Not a failure yet: a processor may still create the file. install_forge_loader hands
        // this list to check_forge_libraries_complete once the processors are done.
        if (placed->action == LibraryAction::unresolved) unresolved.push_back(*library);
        // Present and extracted files need nothing more, and an unresolved one has no address to
        // load from.
        if (placed->action != LibraryAction::download) continue;
        const std::string_view sha1 = core::trim_white_space(placed->source.sha1);
        std::optional<std::string> expected;
        // A blank hash is passed on as no value, not as an empty text that the file would have to
        // match.
        if (!sha1.empty()) expected.emplace(sha1);
        auto downloaded = co_await versions::download_file_checked(paths.http_client, placed->source.url,
                                                                   placed->target, expected, stop);
        if (!downloaded) co_return fail(downloaded.error());
    }
    co_return unresolved;
}

// One processor on the blocking pool with its own copies; its failure, or the worker's, ends it.
boost::asio::awaitable<Result<void>> run_on_pool(const LoaderInstallPaths& paths, Processor processor,
                                                 InstallerVariables variables, std::filesystem::path work_folder) {
    // The closure owns what it uses, so the step does not lean on the caller's loop variables.
    // run_processors passes its processor and variables by value and keeps the originals for the
    // next round.
    auto run = [java = paths.java, libraries = paths.libraries, processor = std::move(processor),
                variables = std::move(variables), work_folder = std::move(work_folder)] {
        return run_processor(java, processor, variables, libraries, work_folder);
    };
    // An exception from the worker surfaces at the await. It becomes a failed Result here, so
    // callers have one way of seeing a failed step.
    try {
        co_return co_await core::await_blocking(std::move(run));
    } catch (const std::exception& error) {
        co_return fail(error.what());
    } catch (...) {
        co_return fail("The installer step ended abnormally.");
    }
}

// Numbered over every client processor, skipped ones too, so the count stays the profile's.
boost::asio::awaitable<Result<void>> run_processors(const OpenedInstaller& opened, const ForgeInstallLayout& layout,
                                                    const InstallerVariables& variables,
                                                    const LoaderInstallPaths& paths, core::AppHandle& app,
                                                    std::vector<std::string>& log, const launch::LaunchStop& stop) {
    const std::vector<Processor> processors = client_processors(opened.profile.processors);
    const std::size_t total = std::max<std::size_t>(processors.size(), 1);
    for (std::size_t i = 0; i < processors.size(); ++i) {
        if (auto cancelled = launch::check_launch_cancelled(stop); !cancelled) co_return cancelled;
        auto outputs_match = [&] {
            return verify_processor_outputs(processors[i].outputs, variables, paths.libraries, stop);
        };
        // Steps whose outputs already match are passed over, so a repeated installation carries on
        // where an earlier one ended. With three processors and the first one's outputs in place,
        // the first message shows (2/3).
        if (co_await core::await_blocking(outputs_match)) continue;
        // A cancel while hashing reads as "outputs differ"; no processor starts after it.
        if (auto cancelled = launch::check_launch_cancelled(stop); !cancelled) co_return cancelled;
        emit_loader_progress(app, log,
                             fmt::format("Patching Minecraft for {} ({}/{})\u2026", layout.display_name, i + 1, total));
        auto ran = co_await run_on_pool(paths, processors[i], variables, layout.work_folder);
        // Processors run strictly in profile order and the first failure ends the loop, since a
        // later one may read what an earlier one wrote.
        if (!ran) co_return ran;
    }
    co_return Result<void>();
}

}  // namespace forge_install_detail

// Runs the steps in a fixed order: layout, check for a finished install, installer, libraries,
// variables, processors, final files. Each step uses results of the ones before it, and the first
// failure is returned at once. The build, paths and stop are taken by value because the coroutine
// outlives the call expression that starts it; the blocking lambdas refer to these copies and to
// locals, and each is awaited before its data goes away.
boost::asio::awaitable<Result<InstalledLoader>> install_forge_loader(LoaderBuild build, LoaderInstallPaths paths,
                                                                     core::AppHandle& app,
                                                                     std::vector<std::string>& log,
                                                                     launch::LaunchStop stop) {
    using namespace forge_install_detail;
    const Result<ForgeInstallLayout> layout = forge_install_layout(build, paths.game_root);
    if (!layout) co_return fail(layout.error());
    auto check_done = [&] { return completed_forge_install(*layout, build, paths); };
    // Comes before fetch_installer, so a finished build is answered without asking the server for
    // the installer's hash.
    if (auto done = co_await core::await_blocking(check_done)) co_return std::move(*done);

    if (auto installer = co_await fetch_installer(build, *layout, paths, app, log, stop); !installer) {
        co_return fail(installer.error());
    }
    if (auto cancelled = launch::check_launch_cancelled(stop); !cancelled) co_return fail(cancelled.error());
    auto open = [&] { return open_forge_installer(*layout, build); };
    const Result<OpenedInstaller> opened = co_await core::await_blocking(open);
    if (!opened) co_return fail(opened.error());

    emit_loader_progress(app, log, fmt::format("Downloading {} libraries\u2026", layout->display_name));
    const auto unresolved = co_await fetch_libraries(*opened, paths, stop);
    if (!unresolved) co_return fail(unresolved.error());

    // Must run before the processors: it creates the work folder they are given and resolves the
    // values their arguments and outputs refer to.
    auto prepare = [&] { return prepare_installer_variables(*opened, *layout, build, paths); };
    const Result<InstallerVariables> variables = co_await core::await_blocking(prepare);
    if (!variables) co_return fail(variables.error());
    if (auto ran = co_await run_processors(*opened, *layout, *variables, paths, app, log, stop); !ran) {
        co_return fail(ran.error());
    }

    // The completeness check comes before finish_forge_install, so an installation with missing
    // libraries writes none of the files that mark it as finished. The return type is spelled out
    // because the branches return different types.
    auto finish = [&]() -> Result<InstalledLoader> {
        if (auto complete = check_forge_libraries_complete(*layout, *unresolved, paths.libraries); !complete) {
            return fail(std::move(complete.error()));
        }
        return finish_forge_install(*layout, build, paths, *opened);
    };
    // `stop` is not consulted from here on: once the last processor has succeeded, the final files
    // are written even if a cancel arrives.
    co_return co_await core::await_blocking(finish);
}

}  // namespace ruvo::loaders
