/*
 * Takes a dropped jar from a raw request to an entry in a modpack. Body, size, name and modpack
 * are checked before a file is written, so a request refused there leaves no jar behind. The jar
 * is then written, its title read from memory, and the entry handed to the main thread while the
 * calling thread blocks for the answer. The modpack is looked up twice, because the lock is
 * released between the early check and the edit. When the edit fails, the jar just written is
 * removed again.
 */
#include "mods/local_mod_import.hpp"

#include <algorithm>
#include <future>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "core/names.hpp"
#include "core/text/utf8.hpp"
#include "mods/local_mod_folders.hpp"
#include "mods/local_mod_metadata.hpp"
#include "mods/modpack_commands.hpp"
#include "mods/mods_store.hpp"
#include "mods/store_edit.hpp"

namespace ruvo::mods {

namespace fs = std::filesystem;

namespace import_detail {

constexpr std::string_view expected_contents = "Expected file contents.";
constexpr std::string_view too_large = "This file is too large.";
constexpr std::string_view only_jars = "Only .jar files can be added to a modpack";


bool store_has_modpack(const ModsStore& store, std::string_view id) {
    return std::any_of(store.modpacks.begin(), store.modpacks.end(), [&](const Modpack& m) { return m.id == id; });
}

// An early refusal only: once the lock is released the modpack can still disappear, so
// append_local_mod_entry has to look it up again.
Result<void> check_modpack_exists(const core::AppHandle& app, std::string_view id) {
    // The load may migrate and write the store, so it takes the lock like every edit.
    std::lock_guard lock(MODS_STORE_LOCK);
    auto store = list_modpacks(app);
    if (!store) return fail(store.error());
    if (!store_has_modpack(*store, id)) return fail(std::string(modpack_not_found_text));
    return {};
}

// The dropped jar's name: a name of its own, ending in ".jar" in any case, safe to store.
Result<std::string> dropped_jar_name(const core::RawRequest& request) {
    // The header may carry a whole path. "C:\mods\Foo.JAR" is cut to "Foo.JAR", passes the
    // lower-cased ending test and keeps its own spelling for storage.
    auto name = last_path_component(core::request_header_text(request, "x-file-name"));
    if (!name || !core::to_lower_unicode(*name).ends_with(".jar")) return fail(std::string(only_jars));
    if (auto safe = core::validate_file_name(*name); !safe) return fail(safe.error());
    return std::move(*name);
}

// The returned path, not folder / name, is where the jar ended up; callers must take the stored
// name from it.
Result<fs::path> write_jar(const fs::path& folder, std::string_view name, std::string_view bytes) {
    auto claimed = claim_unique_file(folder, name);
    if (!claimed) return fail(claimed.error());
    auto written = claimed->write(bytes);
    // Closing counts as part of the write, since buffered bytes can still fail to reach the disk
    // there. A failure of either step discards the claimed file.
    if (written) written = claimed->close();
    if (!written) {
        claimed->discard();
        return fail(written.error());
    }
    return claimed->path();
}

}  // namespace import_detail

std::optional<std::string> last_path_component(std::string_view path) {
    std::string_view last;
    bool any = false;
    while (true) {
        const std::size_t separator = path.find_first_of("/\\");
        const std::string_view part = path.substr(0, separator);
        // Empty and "." parts never replace the last name, so "a/b.jar/./" gives "b.jar". A ".."
        // does replace it: "a/.." gives nothing, while "../b.jar" gives "b.jar".
        if (!part.empty() && part != ".") {
            last = part;
            any = true;
        }
        if (separator == std::string_view::npos) break;
        path.remove_prefix(separator + 1);
    }
    if (!any || last == "..") return std::nullopt;
    return std::string(last);
}

Result<void> append_local_mod_entry(const core::AppHandle& app, std::string_view modpack_id, ModEntry entry) {
    return change_store(app, [&](ModsStore& store) -> Result<void> {
        // The search belongs inside the edit, so that it runs on the same store the entry is
        // appended to.
        const auto found = std::find_if(store.modpacks.begin(), store.modpacks.end(),
                                        [&](const Modpack& m) { return m.id == modpack_id; });
        if (found == store.modpacks.end()) return fail(std::string(modpack_not_found_text));
        found->mods.push_back(std::move(entry));
        return {};
    });
}

Result<void> append_on_main_thread(core::AppHandle& app, std::string modpack_id, ModEntry entry) {
    // The job owns the only promise: a job dropped unrun breaks it, and the wait below ends.
    auto reply = std::make_shared<std::promise<Result<void>>>();
    std::future<Result<void>> answer = reply->get_future();
    // The shared pointer lets the lambda be copied, which a bare promise would forbid. Moving it
    // in leaves no second owner here that could keep an unanswered promise alive. `app` is held by
    // reference, so this function must not return before the job has answered or been dropped.
    app.run_on_main_thread([reply = std::move(reply), &app, id = std::move(modpack_id), entry = std::move(entry)] {
        try {
            reply->set_value(append_local_mod_entry(app, id, entry));
        } catch (const std::exception& error) {
            reply->set_value(fail(error.what()));
        }
    });
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return fail(std::string(import_interrupted_text));
    }
}

Result<ModEntry> import_local_mod_bytes(core::AppHandle& app, core::RawRequest request) {
    if (!request.body || request.body->empty()) return fail(std::string(import_detail::expected_contents));
    if (request.body->size() > max_local_mod_bytes) return fail(std::string(import_detail::too_large));
    auto name = import_detail::dropped_jar_name(request);
    if (!name) return fail(name.error());
    const std::string id = core::request_header_text(request, "x-modpack-id");
    if (auto exists = import_detail::check_modpack_exists(app, id); !exists) return fail(exists.error());

    auto folder = modpack_local_mods_dir(app, id);
    if (!folder) return fail(folder.error());
    auto target = import_detail::write_jar(*folder, *name, *request.body);
    if (!target) return fail(target.error());
    // The title comes from the bytes just written, still in memory, so the jar is not opened
    // again; the body is freed as soon as the title is read.
    std::string title = read_local_mod_metadata_of_bytes(std::move(*request.body), file_stem_or_name(*name));
    request.body.reset();

    // The stored name may differ from the dropped one: if "x.jar" is stored as "x (2).jar", slug
    // and local_file use the latter, while the fallback title stays "x".
    const std::string stored = target->filename().string();
    ModEntry entry = local_mod_entry(std::string(local_slug_prefix) + stored, std::move(title), stored);
    if (auto appended = append_on_main_thread(app, id, entry); !appended) {
        // With an error code the removal cannot throw, and its own failure does not hide why the
        // append failed.
        std::error_code ec;
        fs::remove(*target, ec);
        return fail(appended.error());
    }
    return entry;
}

}  // namespace ruvo::mods
