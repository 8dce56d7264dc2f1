/*
 * Puts one server JAR into the staging folder under the fixed name server.jar, either downloaded
 * or copied from a file the user chose. Each source ends in the same atomic write, and the first
 * failing step passes its error on. The caller relies on that file name for the launch arguments.
 */
#include "server/software/software_fetch.hpp"

#include "core/paths.hpp"
#include "server/files/atomic_write.hpp"
#include "server/files/bounded_read.hpp"
#include "server/software/fabric_launcher.hpp"
#include "server/software/paper_builds.hpp"
#include "server/software/software_install.hpp"
#include "server/software/spigot_jar.hpp"

namespace ruvo::server::software {

namespace {

Result<void> fetch_paper(const core::http::HttpClient& client, const JarSoftwareJob& job) {
    auto builds = fetch_paper_builds(client, job.minecraft_version);
    if (!builds) return fail(std::move(builds.error()));
    // allow_beta takes effect in this choice; the download then uses the build picked here.
    auto build = choose_paper_build(*builds, job.allow_beta);
    if (!build) return fail(std::move(build.error()));
    auto jar = fetch_paper_jar(client, *build);
    if (!jar) return fail(std::move(jar.error()));
    return write_server_file_atomic(job.staging / "server.jar", *jar);
}

Result<void> fetch_fabric(const core::http::HttpClient& client, const JarSoftwareJob& job) {
    auto jar = fetch_fabric_server_launcher(client, job.minecraft_version);
    if (!jar) return fail(std::move(jar.error()));
    return write_server_file_atomic(job.staging / "server.jar", *jar);
}

// The chosen file is only read: its bytes are written as they are, then inspected in place.
Result<void> take_spigot(const JarSoftwareJob& job) {
    if (!job.spigot_jar) return fail(std::string(choose_spigot_jar_text));
    const std::filesystem::path chosen(*job.spigot_jar);
    // The link test comes before the read, so a linked JAR is refused without its contents being
    // loaded.
    auto linked = core::is_reparse_point(chosen);
    if (!linked) return fail(std::move(linked.error()));
    if (*linked) return fail(std::string(linked_spigot_jar_text));
    auto bytes = read_server_file_bounded(chosen, spigot_jar_limit);
    if (!bytes) return fail(std::move(bytes.error()));
    const auto jar = job.staging / "server.jar";
    if (auto written = write_server_file_atomic(jar, *bytes); !written) return written;
    // clear() alone keeps the allocation. Shrinking as well asks for the memory back before the
    // written copy is inspected.
    bytes->clear();
    bytes->shrink_to_fit();
    return read_spigot_jar_file(jar, job.minecraft_version);
}

}  // namespace

Result<void> fetch_jar_software(const core::http::HttpClient& client, const JarSoftwareJob& job) {
    if (job.engine == "paper") return fetch_paper(client, job);
    if (job.engine == "fabric") return fetch_fabric(client, job);
    // Any engine other than "paper" and "fabric" ends up here, so callers must sort out the
    // remaining names first.
    return take_spigot(job);
}

}  // namespace ruvo::server::software
