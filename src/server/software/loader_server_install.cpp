/*
 * Installs a Forge or NeoForge server in three steps and returns its launch arguments. The
 * installer is fetched and checked on the blocking pool, run as a child process, and its argument
 * file is then looked up on the pool again. The order is fixed, since each step needs what the one
 * before left in the staging folder, and the first failure ends the install.
 */
#include "server/software/loader_server_install.hpp"

#include "core/runtime_asio.hpp"
#include "server/software/forge_installers.hpp"

namespace ruvo::server::software {

namespace {

// The installer resolved, downloaded and checked; blocking.
Result<InstallerBuild> fetch_installer(const core::http::HttpClient& client, const LoaderServerJob& job) {
    // Any engine other than "forge" is taken as NeoForge, so the caller must have settled the
    // engine before.
    auto build = job.engine == "forge" ? resolve_forge_installer(client, job.minecraft_version)
                                       : resolve_neoforge_installer(client, job.minecraft_version);
    if (!build) return build;
    if (auto fetched = fetch_verified_installer(client, *build, job.minecraft_version, job.staging); !fetched) {
        return fail(std::move(fetched.error()));
    }
    return build;
}

// Plain functions, not lambdas inside a co_await: g++ 12 mishandles those.
boost::asio::awaitable<Result<InstallerBuild>> fetch_installer_on_pool(core::http::HttpClient client, LoaderServerJob job) {
    // This function is not a coroutine, so its parameters are gone once it returns; the closure
    // has to own the client and the job it works on later.
    return core::await_blocking(
        [client = std::move(client), job = std::move(job)] { return fetch_installer(client, job); });
}

boost::asio::awaitable<Result<std::vector<std::string>>> arguments_on_pool(std::filesystem::path staging,
                                                                           InstallerBuild build) {
    // Owns its values for the same reason as the closure above.
    return core::await_blocking([staging = std::move(staging), build = std::move(build)] {
        return installer_launch_arguments(staging, build);
    });
}

}  // namespace

boost::asio::awaitable<Result<std::vector<std::string>>> install_loader_server(LocalServerState state,
                                                                                core::http::HttpClient client,
                                                                                LoaderServerJob job) {
    // The job is copied, not moved, because the later steps still read its Java path, staging
    // folder and limits.
    auto build = co_await fetch_installer_on_pool(std::move(client), job);
    if (!build) co_return fail(std::move(build.error()));
    auto ran = co_await run_server_installer(std::move(state), job.java, job.staging, job.limits);
    if (!ran) co_return fail(std::move(ran.error()));
    // Only a successful run gets here, as the argument file is the installer's own output.
    co_return co_await arguments_on_pool(job.staging, std::move(*build));
}

}  // namespace ruvo::server::software
