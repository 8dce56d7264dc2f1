/*
 * Walks a Modrinth project's required dependencies breadth first and turns them into a list of
 * checked files with their records. install_extension_with_dependencies takes the claim,
 * install_modrinth_claimed gathers config, loader tags, installed records and world, and a
 * Resolver then works through its queue: pick a release, test it, queue what it requires, download
 * its file into the staging folder. install_extension_file gets the list only after the whole
 * graph has succeeded. The asked project must stay first in that list, because keep_disabled_state
 * is applied to the front element.
 */
#include "server/extensions/extension_install.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/digest.hpp"
#include "core/http/clients.hpp"
#include "core/names.hpp"
#include "core/staging_dir.hpp"
#include "server/config/server_config.hpp"
#include "server/extensions/content_download.hpp"
#include "server/extensions/content_files.hpp"
#include "server/extensions/extension_archive.hpp"
#include "server/extensions/extension_rules.hpp"
#include "server/extensions/install_files.hpp"
#include "server/extensions/modrinth_requests.hpp"
#include "server/software/provider_hosts.hpp"
#include "server/software/server_paths.hpp"
#include "server/state/operation_guard.hpp"

namespace ruvo::server {

namespace {

namespace fs = std::filesystem;

// Tested before an item is resolved: 32 projects pass, and one more item fails even when it names
// a project already resolved.
constexpr std::size_t max_resolved_projects = 32;
constexpr std::size_t max_waiting_items = 1024;
constexpr std::uint64_t max_run_download_bytes = 536870912;  // 512 MiB

constexpr std::string_view too_many_projects_text = "Content dependency graph exceeds 32 projects.";
constexpr std::string_view queue_too_large_text = "Dependency queue is too large.";
constexpr std::string_view other_project_version_text = "Dependency version belongs to a different project.";
constexpr std::string_view conflicting_versions_text = "Required dependencies demand conflicting versions.";
constexpr std::string_view no_dedicated_server_text = "This project does not support dedicated servers.";
constexpr std::string_view conflicts_installed_text = "A required project conflicts with installed content.";
constexpr std::string_view external_dependency_text =
    "This project requires an external dependency. Install it manually before using the project.";
constexpr std::string_view no_content_file_text = "No content file is available.";
constexpr std::string_view file_over_limit_text = "Content file exceeds its download limit.";
constexpr std::string_view size_mismatch_text = "Content file size does not match its metadata.";
constexpr std::string_view run_over_limit_text = "Combined dependency downloads exceed 512 MB.";
constexpr std::string_view checksum_missing_text = "Provider checksum is missing.";

// Without `version_id` a release is picked by game version and loaders; with it, that release is a
// pin. The reference may be a slug instead of an id.
struct WorkItem {
    std::string reference;
    std::optional<std::string> version_id;
};

// What a release's dependencies give its record and the queue.
struct Relations {
    std::vector<std::string> requires_;
    std::map<std::string, std::string> required_versions;
    std::vector<std::string> incompatible;
};

// Keeps references to the client and the installed records, so both must outlive it. Good for one
// run: the result is moved out while `resolved_` and `downloaded_` keep their values.
class Resolver {
public:
    Resolver(const core::http::HttpClient& client, ServerConfig config, std::vector<std::string> loaders,
             const std::vector<Extension>& installed, std::string kind, std::optional<std::string> world,
             fs::path stage)
        : client_(client), config_(std::move(config)), loaders_(std::move(loaders)), installed_(installed),
          kind_(std::move(kind)), world_(std::move(world)), folder_(content_folder(kind_, world_)),
          stage_(std::move(stage)) {}

    // First in, first out: the asked project, then its direct requirements, then theirs. The first
    // error ends the run. A success holds at least one file, because `resolved_` is empty when the
    // first item arrives, so that item is either downloaded or fails.
    Result<std::vector<NewExtensionFile>> run(std::string_view project_ref) {
        queue_.push_back({std::string(project_ref), std::nullopt});
        while (!queue_.empty()) {
            WorkItem item = std::move(queue_.front());
            queue_.pop_front();
            if (auto done = resolve(item); !done) return fail(std::move(done.error()));
        }
        return std::move(resolved_files_);
    }

private:
    // A pinned release is fetched by its id alone, which says nothing about its game version,
    // loaders or project; resolve tests those afterwards.
    Result<modrinth::Version> choose_version(const WorkItem& item) {
        if (!item.version_id) return fetch_compatible_versions(client_, item.reference, config_.version, loaders_);
        if (auto valid = check_modrinth_id(*item.version_id); !valid) return fail(std::move(valid.error()));
        return fetch_modrinth_version(client_, *item.version_id);
    }

    Result<void> resolve(const WorkItem& item) {
        if (resolved_files_.size() >= max_resolved_projects) return fail(std::string(too_many_projects_text));
        auto version = choose_version(item);
        if (!version) return fail(std::move(version.error()));
        // Both ids come from the provider's answer and become part of a file name in download. The
        // accepted characters leave out dots and slashes.
        if (!is_modrinth_id(version->project_id) || !is_modrinth_id(version->id)) {
            return fail(std::string(invalid_project_id_text));
        }
        // add_required appends without a limit of its own, so the growth is stopped here, when the
        // next item is taken: 1024 waiting items pass, 1025 fail.
        if (queue_.size() > max_waiting_items) return fail(std::string(queue_too_large_text));
        if (auto suits = check_release_compatibility(*version, config_.version, loaders_); !suits) return suits;
        // A slug never equals the release's project id, so the project is fetched by the reference
        // and the ids compared. This also catches a wrong pin: the dependency names project A, its
        // version belongs to B, and A's own id is not B.
        if (item.reference != version->project_id) {
            auto named = fetch_modrinth_project(client_, item.reference);
            if (!named) return fail(std::move(named.error()));
            const auto id = named->find("id");
            if (id == named->end() || !id->is_string() || id->get<std::string>() != version->project_id) {
                return fail(std::string(other_project_version_text));
            }
        }
        // Two projects may require the same third one. The same release needs no more work; a
        // different one is a conflict, as the run keeps one release per project. A repeat can only
        // be judged here, once its release is known.
        const auto seen = resolved_.find(version->project_id);
        if (seen != resolved_.end()) {
            if (seen->second == version->id) return {};
            return fail(std::string(conflicting_versions_text));
        }
        // This entry is what ends a cycle: A queues B, B queues A, and the second A returns above
        // without another download.
        resolved_.emplace(version->project_id, version->id);
        auto project = fetch_modrinth_project(client_, version->project_id);
        if (!project) return fail(std::move(project.error()));
        // A missing field passes; only the exact value "unsupported" refuses the project.
        if (const auto side = project->find("server_side"); side != project->end() && *side == "unsupported") {
            return fail(std::string(no_dedicated_server_text));
        }
        auto relations = read_relations(*version);
        if (!relations) return fail(std::move(relations.error()));
        return download(*version, *project, std::move(*relations));
    }

    bool installed_enabled_in_scope(std::string_view project_id) const {
        return std::ranges::any_of(installed_, [&](const Extension& record) {
            return record.enabled && record.project_id == project_id && same_scope(record.world, world_);
        });
    }

    // A dependency names its project, with or without a pin, or only a version. In the latter case
    // the version is fetched just to learn its project, since the record and the queue both go by
    // project. With neither id there is nothing to fetch, so the run fails.
    Result<void> add_required(Relations& relations, const modrinth::Dependency& dependency) {
        if (dependency.project_id) {
            if (auto valid = check_modrinth_id(*dependency.project_id); !valid) return valid;
            relations.requires_.push_back(*dependency.project_id);
            // The pin is kept twice: the queue decides what is downloaded now, and the record lets
            // check_requirements hold the dependency to that release later.
            if (dependency.version_id) relations.required_versions[*dependency.project_id] = *dependency.version_id;
            queue_.push_back({*dependency.project_id, dependency.version_id});
            return {};
        }
        if (!dependency.version_id) return fail(std::string(external_dependency_text));
        if (auto valid = check_modrinth_id(*dependency.version_id); !valid) return valid;
        auto pinned = fetch_modrinth_version(client_, *dependency.version_id);
        if (!pinned) return fail(std::move(pinned.error()));
        if (auto valid = check_modrinth_id(pinned->project_id); !valid) return valid;
        relations.requires_.push_back(pinned->project_id);
        relations.required_versions[pinned->project_id] = *dependency.version_id;
        queue_.push_back({pinned->project_id, dependency.version_id});
        return {};
    }

    // Types other than the two tested here are passed over. An incompatible entry without a
    // project id is skipped, as records are matched by project. A conflict with an enabled record
    // of the same scope stops the run before this project's file is downloaded.
    Result<Relations> read_relations(const modrinth::Version& version) {
        Relations relations;
        for (const auto& dependency : version.dependencies) {
            if (dependency.dependency_type == "incompatible") {
                if (!dependency.project_id) continue;
                relations.incompatible.push_back(*dependency.project_id);
                if (installed_enabled_in_scope(*dependency.project_id)) return fail(std::string(conflicts_installed_text));
            } else if (dependency.dependency_type == "required") {
                if (auto added = add_required(relations, dependency); !added) return fail(std::move(added.error()));
            }
        }
        return relations;
    }

    // The first file marked primary wins, else the first listed; null when there are none. The
    // pointer leads into `version`, which must outlive it.
    static const modrinth::File* chosen_file(const modrinth::Version& version) {
        for (const auto& file : version.files) {
            if (file.primary) return &file;
        }
        return version.files.empty() ? nullptr : &version.files.front();
    }

    // One file: its metadata tested, then streamed into the staging folder, counted and checked.
    Result<std::string> fetch_checked_file(const modrinth::File& file, const std::string& file_name) {
        if (auto name = core::validate_server_file_name(file.filename); !name) return fail(std::move(name.error()));
        if (file.size < 1 || file.size > content_file_limit) return fail(std::string(file_over_limit_text));
        const auto sha512 = file.hashes.find("sha512");
        const auto sha1 = file.hashes.find("sha1");
        // SHA-512 is preferred when both are given. The map key doubles as the algorithm name for
        // the download, and stays empty when neither hash exists.
        const auto expected = sha512 != file.hashes.end() ? sha512 : sha1;
        const std::string algorithm = expected != file.hashes.end() ? expected->first : std::string();
        auto streamed = download_content_file(client_, file.url, software::modrinth_file_hosts(), content_file_limit,
                                              stage_ / file_name, algorithm);
        if (!streamed) return fail(std::move(streamed.error()));
        // The metadata only announces a size: a file announced with 1000 bytes that arrives with
        // 999 is refused.
        if (streamed->size != file.size) return fail(std::string(size_mismatch_text));
        // Adds up the bytes received over the whole run, not per project; a total of exactly
        // 536870912 still passes.
        downloaded_ += streamed->size;
        if (downloaded_ > max_run_download_bytes) return fail(std::string(run_over_limit_text));
        // Must stand before the comparison: with no algorithm, `expected` is the end iterator and
        // may not be dereferenced.
        if (algorithm.empty()) return fail(std::string(checksum_missing_text));
        if (!core::digest_matches(streamed->checksum, expected->second)) return fail(std::string(core::checksum_mismatch_text));
        if (auto archive = check_extension_archive(stage_ / file_name, kind_, config_.engine); !archive) {
            return fail(std::move(archive.error()));
        }
        // The record gets the SHA-256 whichever algorithm the provider's checksum used.
        return std::move(streamed->sha256);
    }

    Result<void> download(const modrinth::Version& version, const nlohmann::ordered_json& project, Relations relations) {
        const auto* file = chosen_file(version);
        if (!file) return fail(std::string(no_content_file_text));
        // Built from the checked ids, not from the provider's file name: project AAAA at version
        // BBBB gives "ruvo-AAAA-BBBB.jar", or ".zip" for a datapack.
        const std::string file_name =
            "ruvo-" + version.project_id + "-" + version.id + std::string(content_file_ending(kind_));
        auto hash = fetch_checked_file(*file, file_name);
        if (!hash) return fail(std::move(hash.error()));
        resolved_files_.push_back({make_record(version, project, std::move(relations), file_name, std::move(*hash)), file_name});
        return {};
    }

    Extension make_record(const modrinth::Version& version, const nlohmann::ordered_json& project, Relations relations,
                          const std::string& file_name, std::string hash) const {
        Extension record;
        const auto title = project.find("title");
        // The project's title, or the release's name when the title is missing or no string.
        record.title = title != project.end() && title->is_string() ? title->get<std::string>() : version.name;
        const auto icon = project.find("icon_url");
        if (icon != project.end() && icon->is_string()) record.icon_url = icon->get<std::string>();
        record.project_id = version.project_id;
        record.version_id = version.id;
        record.kind = kind_;
        record.engine = config_.engine;
        record.world = world_;
        record.path = folder_ + "/" + file_name;
        record.hash = std::move(hash);
        record.enabled = true;
        record.local = false;
        record.requires_ = std::move(relations.requires_);
        record.required_versions = std::move(relations.required_versions);
        record.incompatible = std::move(relations.incompatible);
        record.game_versions = version.game_versions;
        return record;
    }

    const core::http::HttpClient& client_;
    ServerConfig config_;
    std::vector<std::string> loaders_;
    const std::vector<Extension>& installed_;
    std::string kind_;
    std::optional<std::string> world_;
    // Computed from `kind_` and `world_`, so it must be declared after them: members are
    // initialised in the order of declaration.
    std::string folder_;
    fs::path stage_;
    std::deque<WorkItem> queue_;
    std::map<std::string, std::string> resolved_;
    std::vector<NewExtensionFile> resolved_files_;
    std::uint64_t downloaded_ = 0;
};

// The world a datapack goes to: the one named (an update in its own world), else the active one.
Result<std::string> datapack_world(const fs::path& server_dir, const std::optional<std::string>& named) {
    if (!named) return active_world_name(server_dir);
    if (auto name = core::validate_server_file_name(*named); !name) return fail(std::move(name.error()));
    auto folder = resolve_server_path(server_dir, *named);
    if (!folder) return fail(std::move(folder.error()));
    // With an error code the test returns false instead of throwing, so a folder that cannot be
    // examined is reported as not found.
    std::error_code error;
    if (!fs::is_directory(*folder, error)) return fail(std::string(world_not_found_text));
    return *named;
}

// A project the owner switched off stays off when its release is replaced in that scope. The
// first work item is never skipped, so the asked project is the first one resolved.
void keep_disabled_state(const std::vector<Extension>& installed, NewExtensionFile& asked,
                         const std::optional<std::string>& world) {
    // Only the same scope counts: a datapack switched off in one world does not switch it off in
    // another.
    const bool disabled = std::ranges::any_of(installed, [&](const Extension& record) {
        return !record.enabled && record.project_id == asked.record.project_id && same_scope(record.world, world);
    });
    if (!disabled) return;
    asked.record.enabled = false;
    // Only the record's path gets the suffix, as in "mods/ruvo-AAAA-BBBB.jar.disabled"; the name
    // in the staging folder stays as downloaded.
    asked.record.path += disabled_content_suffix;
}

// Everything after the claim: the run's inputs, the walk, the commit.
Result<void> install_modrinth_claimed(const fs::path& server_dir, std::string_view kind, std::string_view project_ref,
                                      LocalServerState& state, const std::optional<std::string>& named_world) {
    auto config = load_server_config(server_dir);
    if (!config) return fail(std::move(config.error()));
    auto loaders = content_kinds_for_software(config->engine, kind);
    if (!loaders) return fail(std::move(loaders.error()));
    auto installed = read_extensions(server_dir);
    if (!installed) return fail(std::move(installed.error()));
    auto client = core::http::download_http_client();
    if (!client) return fail(std::move(client.error()));
    // Stays empty for plugins and mods even when a world was named, so their scope equals that of
    // other records without a world.
    std::optional<std::string> world;
    if (kind == "datapack") {
        auto chosen = datapack_world(server_dir, named_world);
        if (!chosen) return fail(std::move(chosen.error()));
        world = std::move(*chosen);
    }
    auto stage = core::unique_stage_path(server_dir);
    if (!stage) return fail(std::move(stage.error()));
    Resolver resolver(*client, *config, std::move(*loaders), *installed, std::string(kind), world, stage->path());
    auto files = resolver.run(project_ref);
    if (!files) return fail(std::move(files.error()));
    keep_disabled_state(*installed, files->front(), world);
    // `installed` is moved away here while the resolver still refers to it, so the resolver must
    // not run again after this point.
    return install_extension_file(state, server_dir, std::move(*installed), std::move(*files), world, stage->path());
}

}  // namespace

Result<void> install_extension_with_dependencies(const fs::path& server_dir, std::string_view kind,
                                                 std::string_view project_ref, LocalServerState& state,
                                                 const std::optional<std::string>& world) {
    if (auto valid = check_modrinth_id(project_ref); !valid) return valid;
    // Held in a local so that the claim lasts until the install has returned.
    auto claim = ensure_server_stopped(state);
    if (!claim) return fail(std::move(claim.error()));
    return install_modrinth_claimed(server_dir, kind, project_ref, state, world);
}

Result<void> install_extension_with_dependencies_for_version(const fs::path& server_dir, std::string_view kind,
                                                             std::string_view project_id, LocalServerState& state) {
    // Tested by prefix first, because an id such as "cf-123" has a valid Modrinth shape and would
    // pass check_modrinth_id.
    if (project_id.starts_with("cf-") || project_id.starts_with("local-")) return fail(std::string(not_from_modrinth_text));
    return install_extension_with_dependencies(server_dir, kind, project_id, state);
}

}  // namespace ruvo::server
