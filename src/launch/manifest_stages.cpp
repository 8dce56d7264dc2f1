// [1/7] the version manifest, [2/7] the version record, [3/7] the client jar.
#include <filesystem>
#include <system_error>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/atomic_file.hpp"
#include "core/http/endpoints.hpp"
#include "core/read_file.hpp"
#include "launch/basics/classpath.hpp"
#include "launch/game_file_stages.hpp"
#include "launch/game_file_text.hpp"
#include "launch/manifest_copy.hpp"
#include "versions/files/version_loading.hpp"
#include "versions/java/java_major.hpp"
#include "versions/java/natives.hpp"

namespace ruvo::launch {

namespace manifest_stage_detail {

// Reads the fetched bytes on the download thread (a named type, so that the coroutine frame
// that holds it has linkage in a unity build too).
struct ReadFacts {
    // Both views and the pointer refer to storage that run_manifest_stage and its launch context
    // own, so they hold only while that coroutine waits for the load to end.
    std::string_view copy;
    std::string_view version_id;
    ReadManifest* read;
    Result<void> operator()(std::string_view body) const {
        auto facts = read_manifest_facts(body, copy, version_id);
        // On failure `*read` stays as it was, and the error text goes back through the loader to
        // the stage.
        if (!facts) return fail(std::move(facts.error()));
        *read = std::move(*facts);
        return {};
    }
};

}  // namespace manifest_stage_detail

boost::asio::awaitable<Result<void>> run_manifest_stage(LaunchContext& launch) {
    launch.header(stage_headers::manifest, stage_headers::manifest_run);
    launch.progress("Loading version manifest...", launch_progress::manifest);
    launch.line(fmt::format("  GET {}/mc/game/version_manifest_v2.json", core::http::endpoints().mojang_meta));
    // Fetched every time; bytes the copy was made from are not parsed again.
    const auto copy_path = launch.folders.launcher_data / manifest_copy_name;
    // An unreadable or missing copy is not an error: it becomes an empty view below, and the facts
    // then have to come from the fetched bytes.
    const auto copy = core::read_file_bytes(copy_path);
    ReadManifest read;
    auto loaded = co_await versions::load_version_manifest_bytes(
        launch.client, manifest_stage_detail::ReadFacts{.copy = copy ? std::string_view(*copy) : std::string_view(),
                                                        .version_id = launch.version_id,
                                                        .read = &read});
    if (!loaded) co_return fail(std::move(loaded.error()));
    // Only a cache: a copy that cannot be written is made again next time.
    if (read.renewed_copy) (void)core::write_file_atomic(copy_path, *read.renewed_copy);
    // The count is stored and logged before the entry is checked, so the log shows how many
    // versions were seen even when the wanted id is not among them.
    launch.manifest_versions = read.facts.versions;
    launch.line(fmt::format("  {} versions in manifest", launch.manifest_versions));
    // An unknown id ends the stage only here, after a renewed copy was written, so the next launch
    // can still use that copy.
    if (!read.facts.entry) co_return fail(fmt::format("Version '{}' not found in manifest", launch.version_id));
    launch.manifest_entry = std::move(*read.facts.entry);
    launch.line(fmt::format("  Version-URL: {}", launch.manifest_entry.url));
    co_return Result<void>{};
}

namespace version_stage_detail {

// A subdir of "." means the libraries lie directly in the natives folder. With "." and no extra
// folders the line reads "Natives layout: flat (workdirs: none)".
std::string natives_layout_line(const NativesLayout& layout) {
    const std::string subdir = layout.library_subdir == "." ? "flat" : layout.library_subdir;
    const std::string extras = layout.extra_subdirs.empty() ? "none" : fmt::format("{}", fmt::join(layout.extra_subdirs, ", "));
    return fmt::format("  Natives layout: {} (workdirs: {})", subdir, extras);
}

// Prints what earlier steps left in the context, so the Java major and the natives layout must be
// set before it is called.
void log_summary(LaunchContext& launch) {
    const auto& version = launch.version;
    launch.line(fmt::format("  ID:          {}", version.id));
    launch.line(fmt::format("  Type:        {}", version.type));
    launch.line(fmt::format("  Main class:  {}", version.main_class));
    launch.line(fmt::format("  Asset index: {}", version.asset_index.id));
    launch.line(fmt::format("  Arg format:  {}", version.arguments ? "new (1.13+)" : "legacy (pre-1.13)"));
    launch.line(fmt::format("  Libraries:   {}", version.libraries.size()));
    launch.line(fmt::format("  Java needed: {}", launch.required_java_major));
    launch.line(natives_layout_line(launch.natives_layout));
}

// The natives layout the record asks for, its folders made and any loose files moved in.
Result<void> prepare_natives(LaunchContext& launch) {
    // The layout comes first because the extract folder and the folders to make both follow from
    // it.
    launch.natives_layout = read_natives_layout(launch.version);
    launch.natives_extract_dir = versions::natives_library_dir(launch.folders.natives, launch.natives_layout);
    // The folders must exist before loose files can be moved into them, and a failure here leaves
    // the files where they are.
    if (auto made = create_natives_dirs(launch.folders.natives, launch.natives_layout); !made) return made;
    return versions::arrange_natives_layout(launch.folders.natives, launch.natives_layout);
}

}  // namespace version_stage_detail

boost::asio::awaitable<Result<void>> run_version_json_stage(LaunchContext& launch) {
    launch.header(stage_headers::version_json, stage_headers::version_json_run);
    launch.progress(fmt::format("Loading version {}...", launch.version_id), launch_progress::version_json);
    const auto path = launch.folders.version_dir / (launch.version_id + ".json");
    launch.line(fmt::format("  Path: {}", path_text(path)));
    // Filled by run_manifest_stage, which therefore has to succeed before this stage runs: the URL
    // and the SHA-1 both come from it.
    const auto& entry = launch.manifest_entry;
    // The file counts as cached only when it matches the SHA-1 from the manifest, so a record that
    // changed upstream is downloaded again to the same path.
    const bool cached = launch.stamps().has_sha1(path, entry.sha1, launch.stop);
    if (cached) {
        launch.line(std::string_view("  Status: cached"));
    } else {
        launch.line(fmt::format("  GET {}", entry.url));
        auto fetched = co_await versions::download_file_checked(launch.client, entry.url, path, entry.sha1, launch.stop);
        if (!fetched) co_return fail(std::move(fetched.error()));
    }
    // A cached and a fresh record are both read back from disk, so one parsing path serves the two
    // cases.
    auto text = read_utf8_file(path);
    if (!text) co_return fail(std::move(text.error()));
    // The size has to be logged before the next line moves the text away.
    if (!cached) launch.line(fmt::format("  Saved: {} bytes", text->size()));
    // The context keeps the text of this version's own file; a merge with a parent below changes
    // only the parsed details.
    launch.version_json = std::move(*text);
    auto details = versions::read_version_details(launch.version_json);
    if (!details) co_return fail(std::move(details.error()));
    // A record that inherits is incomplete by itself, so it is merged with its parent before
    // anything is derived from it.
    if (details->inherits_from) {
        auto merged = co_await versions::load_version_details(launch.client, launch.app, std::move(*details), launch.stop);
        if (!merged) co_return fail(std::move(merged.error()));
        details = std::move(merged);
        launch.line(std::string_view("  Merged inherited version metadata"));
    }
    launch.version = std::move(*details);
    // Taken from the merged record: before the merge, a value that only the parent states would be
    // missed. The natives layout below depends on the same order.
    launch.required_java_major = versions::record_java_major(launch.version);
    if (auto natives = version_stage_detail::prepare_natives(launch); !natives) co_return natives;
    version_stage_detail::log_summary(launch);
    co_return Result<void>{};
}

// Needs the version record in the context, so it runs after run_version_json_stage, which supplies
// the jar's URL and SHA-1.
boost::asio::awaitable<Result<void>> run_client_jar_stage(LaunchContext& launch) {
    launch.header(stage_headers::client_jar, stage_headers::client_jar_run);
    const auto jar = launch.folders.version_dir / (launch.version_id + ".jar");
    const auto& client = launch.version.downloads.client;
    launch.line(fmt::format("  Path: {}", path_text(jar)));
    launch.line(fmt::format("  SHA1: {}", client.sha1));
    // Both paths are set before the cache check, so the early return for a cached jar leaves them
    // filled in too. They start out as the same file.
    launch.vanilla_client_jar = jar;
    launch.classpath_client_jar = jar;
    if (launch.stamps().has_sha1(jar, client.sha1, launch.stop)) {
        launch.line(std::string_view("  Status: cache OK"));
        co_return Result<void>{};
    }
    launch.line(fmt::format("  GET {}", client.url));
    launch.progress(fmt::format("Downloading Minecraft {}.jar...", launch.version_id), launch_progress::client_jar);
    auto fetched = co_await versions::download_file_checked(launch.client, client.url, jar, client.sha1, launch.stop);
    if (!fetched) co_return fail(std::move(fetched.error()));
    // The size is wanted only for the log. With an error code the query cannot throw, and a
    // failure merely drops the line from a download that succeeded.
    std::error_code error;
    const auto size = std::filesystem::file_size(jar, error);
    if (!error) launch.line(fmt::format("  Size: {:.1f} MB", megabytes(size)));
    launch.line(std::string_view("  Download complete"));
    co_return Result<void>{};
}

}  // namespace ruvo::launch
