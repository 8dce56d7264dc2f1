/*
 * Keeps the saved skins of all accounts in one JSON file in the app data folder, as a list for
 * each account id. Adding, renaming and removing go through one helper that loads the file, lets a
 * callback edit one account's list, writes the whole library back and answers a copy of the list.
 * One process-wide mutex covers that sequence, so concurrent changes in this process don't
 * overwrite each other. Nothing is cached between calls: each one reads the file again.
 */
#include "skins/skin_library.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <mutex>

#include <fmt/format.h>

#include "core/atomic_file.hpp"
#include "core/digest.hpp"
#include "core/folders.hpp"
#include "core/json/json.hpp"
#include "core/read_file.hpp"
#include "core/text/utf8.hpp"

namespace ruvo::skins {
namespace skin_library_detail {

namespace fs = std::filesystem;

constexpr std::string_view unknown_folder_text = "The app data folder of the launcher is not known.";
constexpr std::string_view not_utf8_text = "stream did not contain valid UTF-8";

// Every load-change-save of the library in this process runs under it.
std::mutex& library_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Shared by the whole process and back at 0 on each start, so ids also carry the time.
std::atomic<std::uint64_t>& created_skin_counter() {
    static std::atomic<std::uint64_t> counter{0};
    return counter;
}

std::int64_t unix_seconds_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::int64_t unix_nanoseconds_now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Result<LibraryStore> load_from(const fs::path& path) {
    // Nothing there, or nothing that can be looked at: an empty library.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return LibraryStore{};
    // A file that exists but can't be read, isn't UTF-8 or doesn't parse is an error, not an empty
    // library. Otherwise the next change would save over it and lose its entries.
    auto bytes = core::read_file_bytes(path);
    if (!bytes) return fail(os_error_text(bytes.error()));
    if (!core::is_valid_utf8(*bytes)) return fail(std::string(not_utf8_text));
    return read_skin_library(*bytes);
}

Result<void> save_to(const fs::path& path, const LibraryStore& library) {
    return core::write_file_atomic(path, write_skin_library(library));
}

// What a change does to one account's list; `changed` false skips the save.
struct ListChange {
    // Defaults to true, so a callback returning a plain `ListChange{}` asks for a save.
    bool changed = true;
};
using ChangeList = std::function<Result<ListChange>(std::vector<SavedSkin>&)>;

// Load, change one account's list, save, answer a copy of that list: all under the lock.
Result<std::vector<SavedSkin>> change_account_list(const core::AppHandle* app, std::string_view account_id,
                                                   const ChangeList& change) {
    auto path = skin_library_path(app);
    if (!path) return fail(std::move(path.error()));
    // Held until the return, so no other change in this process can come between load and save.
    // The mutex isn't recursive: a callback that loads or saves the library through the public
    // functions would deadlock.
    std::lock_guard hold(library_mutex());
    auto library = load_from(*path);
    if (!library) return fail(std::move(library.error()));
    // An account seen for the first time gets an empty list here, which reaches the file only if
    // the change is saved.
    auto& list = library->by_account[std::string(account_id)];
    auto outcome = change(list);
    // A failing callback returns before the save, so whatever it did to the list is dropped with
    // the local library.
    if (!outcome) return fail(std::move(outcome.error()));
    std::vector<SavedSkin> answer = list;
    if (outcome->changed) {
        // The whole library is written, other accounts included. If this fails, the caller gets
        // the error and not the changed list.
        if (auto saved = save_to(*path, *library); !saved) return fail(std::move(saved.error()));
    }
    return answer;
}

// Changes the entry found by URL where the new values differ; true when anything changed.
bool refresh_entry(SavedSkin& entry, const std::string& variant, std::string_view head_icon,
                   std::optional<std::string_view> source_uuid) {
    // Label and time of adding are left alone, so a skin the user renamed keeps its name when it
    // is seen again.
    bool changed = false;
    if (entry.variant != variant) {
        entry.variant = variant;
        changed = true;
    }
    // An empty icon means none could be supplied this time; the stored one is kept.
    if (!head_icon.empty() && entry.head_icon != head_icon) {
        entry.head_icon = std::string(head_icon);
        changed = true;
    }
    // A missing uuid likewise leaves the stored one, while a given uuid fills an entry that had
    // none.
    if (source_uuid && entry.source_uuid != *source_uuid) {
        entry.source_uuid = std::string(*source_uuid);
        changed = true;
    }
    return changed;
}

}  // namespace skin_library_detail

Result<LibraryStore> read_skin_library(std::string_view text) { return json::read_text<LibraryStore>(text); }

std::string write_skin_library(const LibraryStore& library) { return json::write_record_pretty(library); }

std::string write_saved_skins_compact(const std::vector<SavedSkin>& skins) {
    return json::dump_compact(json::to_json_value(skins));
}

Result<std::filesystem::path> skin_library_path(const core::AppHandle* app) {
    const auto folder = core::app_data_folder(app);
    // A relative folder is refused because the library's place would then depend on the working
    // directory.
    if (folder.empty() || folder.is_relative()) return fail(std::string(skin_library_detail::unknown_folder_text));
    return folder / skin_library_file_name;
}

// The lock is released on return. Loading here, editing and then calling save_skin_library is
// therefore not one step, and a change made in between would be overwritten; edits to one list
// belong in change_account_list.
Result<LibraryStore> load_skin_library(const core::AppHandle* app) {
    auto path = skin_library_path(app);
    if (!path) return fail(std::move(path.error()));
    std::lock_guard hold(skin_library_detail::library_mutex());
    return skin_library_detail::load_from(*path);
}

Result<void> save_skin_library(const core::AppHandle* app, const LibraryStore& library) {
    auto path = skin_library_path(app);
    if (!path) return fail(std::move(path.error()));
    std::lock_guard hold(skin_library_detail::library_mutex());
    return skin_library_detail::save_to(*path, library);
}

Result<std::vector<SavedSkin>> upsert_saved_skin(const core::AppHandle* app, std::string_view account_id,
                                                 std::string_view label, std::string_view url,
                                                 std::string_view variant, std::string_view head_icon,
                                                 std::optional<std::string_view> source_uuid) {
    namespace detail = skin_library_detail;
    // Lowered before the comparison, so "SLIM" against a stored "slim" is no change and causes no
    // write.
    const std::string lowered = core::to_lower_unicode(variant);
    return detail::change_account_list(
        app, account_id, [&](std::vector<SavedSkin>& list) -> Result<detail::ListChange> {
            // The URL identifies an entry within the account's list. A known URL is refreshed in
            // place and keeps its position; `label` is used only for a new entry.
            const auto found = std::ranges::find(list, url, &SavedSkin::url);
            if (found != list.end()) return detail::ListChange{detail::refresh_entry(*found, lowered, head_icon, source_uuid)};
            // The id is derived from the URL alone, so the same skin gets the same id in every
            // account and again after being removed and re-added.
            auto id = core::digest_hex(url, "sha1");
            if (!id) return fail(std::move(id.error()));
            list.push_back(SavedSkin{.id = std::move(*id),
                                     .label = std::string(label),
                                     .url = std::string(url),
                                     .variant = lowered,
                                     .head_icon = std::string(head_icon),
                                     .source_uuid = source_uuid ? std::optional<std::string>(*source_uuid) : std::nullopt,
                                     .added_at = detail::unix_seconds_now()});
            return detail::ListChange{};
        });
}

std::string next_created_skin_id() {
    namespace detail = skin_library_detail;
    const std::int64_t nanoseconds = detail::unix_nanoseconds_now();
    // The counter keeps ids apart when two calls read the same clock value: at nanosecond 5 they
    // become "created-5-0" and "created-5-1".
    const std::uint64_t counter = detail::created_skin_counter().fetch_add(1);
    return fmt::format("created-{}-{}", nanoseconds, counter);
}

Result<std::vector<SavedSkin>> add_created_skin(const core::AppHandle* app, std::string_view account_id,
                                                std::string_view label, std::string_view skin_data_url,
                                                std::string_view variant, std::string_view head_icon) {
    namespace detail = skin_library_detail;
    return detail::change_account_list(
        app, account_id, [&](std::vector<SavedSkin>& list) -> Result<detail::ListChange> {
            std::string id = next_created_skin_id();
            // The id is appended as a fragment to make the URL unique. Saving the same picture
            // twice thus gives two entries, and a later search by URL can't confuse them.
            std::string url = fmt::format("{}#{}", skin_data_url, id);
            // The variant is stored as passed, without the lowering that upsert_saved_skin does,
            // so the caller must supply it in its final form.
            list.push_back(SavedSkin{.id = std::move(id),
                                     .label = std::string(label),
                                     .url = std::move(url),
                                     .variant = std::string(variant),
                                     .head_icon = std::string(head_icon),
                                     .source_uuid = std::nullopt,
                                     .added_at = detail::unix_seconds_now()});
            return detail::ListChange{};
        });
}

Result<std::vector<SavedSkin>> rename_saved_skin_entry(const core::AppHandle* app, std::string_view account_id,
                                                       std::string_view skin_id, std::string_view new_label) {
    namespace detail = skin_library_detail;
    return detail::change_account_list(
        app, account_id, [&](std::vector<SavedSkin>& list) -> Result<detail::ListChange> {
            const auto found = std::ranges::find(list, skin_id, &SavedSkin::id);
            // Failing here skips the save, so an unknown id leaves the file untouched.
            if (found == list.end()) return fail(std::string(saved_skin_not_found_text));
            found->label = std::string(new_label);
            return detail::ListChange{};
        });
}

Result<std::vector<SavedSkin>> remove_saved_skin_entry(const core::AppHandle* app, std::string_view account_id,
                                                       std::string_view skin_id) {
    namespace detail = skin_library_detail;
    return detail::change_account_list(app, account_id,
                                       [&](std::vector<SavedSkin>& list) -> Result<detail::ListChange> {
                                           // An id that isn't in the list is no error: nothing is
                                           // erased, and the unchanged list is saved and answered.
                                           std::erase_if(list, [&](const SavedSkin& skin) { return skin.id == skin_id; });
                                           return detail::ListChange{};
                                       });
}

Result<std::vector<SavedSkin>> saved_skins_for_account(const core::AppHandle* app, std::string_view account_id) {
    auto library = load_skin_library(app);
    if (!library) return fail(std::move(library.error()));
    const auto found = library->by_account.find(std::string(account_id));
    // An account without an entry has simply saved nothing yet, so the answer is an empty list and
    // not an error.
    if (found == library->by_account.end()) return std::vector<SavedSkin>{};
    return found->second;
}

}  // namespace ruvo::skins
