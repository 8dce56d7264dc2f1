#pragma once
// The skin library: per account, the skins the player has kept, in skin_library.json beside the
// account store. Every operation loads the whole file, changes one account's list, writes the
// whole file back (atomically, so a crash never leaves a torn library) and answers that list.
//
// One process-wide lock covers each load-to-save sequence, so overlapping commands never lose
// each other's change. The operations block (files); they never hold the lock across a request,
// since they make none.
//
// The `app` of every operation names the app data folder (core::app_data_folder).

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/schema.hpp"
#include "core/result.hpp"

namespace ruvo::core {
class AppHandle;
}

namespace ruvo::skins {

inline constexpr std::string_view skin_library_file_name = "skin_library.json";
inline constexpr std::string_view saved_skin_not_found_text = "Saved skin not found";

struct SavedSkin {
    // Kept by URL: the SHA-1 of the URL as hex. Created: "created-{nanoseconds}-{counter}".
    std::string id;
    std::string label;
    // A texture address, or for a created skin its PNG data URL, "#" and the id.
    std::string url;
    std::string variant;
    std::string head_icon;  // a PNG data URL, or empty when none could be made
    std::optional<std::string> source_uuid;
    std::int64_t added_at = 0;  // Unix seconds

    bool operator==(const SavedSkin&) const = default;
};

struct LibraryStore {
    std::map<std::string, std::vector<SavedSkin>> by_account;

    bool operator==(const LibraryStore&) const = default;
};

constexpr auto json_fields(json::For<SavedSkin>) {
    using json::field;
    return json::record<SavedSkin>("SavedSkin", field("id", &SavedSkin::id), field("label", &SavedSkin::label),
                                   field("url", &SavedSkin::url), field("variant", &SavedSkin::variant),
                                   field("head_icon", &SavedSkin::head_icon),
                                   field("source_uuid", &SavedSkin::source_uuid).required_by_position(),
                                   field("added_at", &SavedSkin::added_at));
}

constexpr auto json_fields(json::For<LibraryStore>) {
    return json::record<LibraryStore>("LibraryStore", json::field("by_account", &LibraryStore::by_account).or_empty());
}

// The readers and writers of the records, instantiated once in skin_library.cpp.
Result<LibraryStore> read_skin_library(std::string_view text);
std::string write_skin_library(const LibraryStore& library);  // pretty, no final newline
// One account's list as a compact JSON array, the form of command answers.
std::string write_saved_skins_compact(const std::vector<SavedSkin>& skins);

// <app data folder>/skin_library.json, or an error when that folder is not known.
Result<std::filesystem::path> skin_library_path(const core::AppHandle* app);

// The library on disk: empty when nothing is there (nothing is written). A file that cannot be
// read, is not UTF-8 or does not parse is an error of every operation and stays as it is.
Result<LibraryStore> load_skin_library(const core::AppHandle* app);

// Replaces the file as a whole, creating its folder when missing.
Result<void> save_skin_library(const core::AppHandle* app, const LibraryStore& library);

// Adds the skin at `url` to the account's list, or refreshes the entry that has that URL: its
// variant (stored lower-cased), a non-empty head icon, a given source UUID. Label, id, time and
// position of an existing entry stay. Writes nothing when nothing changed.
Result<std::vector<SavedSkin>> upsert_saved_skin(const core::AppHandle* app, std::string_view account_id,
                                                 std::string_view label, std::string_view url,
                                                 std::string_view variant, std::string_view head_icon,
                                                 std::optional<std::string_view> source_uuid);

// Appends a created skin with a fresh "created-…" id; its URL is the data URL, "#" and that id.
Result<std::vector<SavedSkin>> add_created_skin(const core::AppHandle* app, std::string_view account_id,
                                                std::string_view label, std::string_view skin_data_url,
                                                std::string_view variant, std::string_view head_icon);

// Sets the label of the first entry with `skin_id`, unchanged; "Saved skin not found" and
// nothing written when there is none.
Result<std::vector<SavedSkin>> rename_saved_skin_entry(const core::AppHandle* app, std::string_view account_id,
                                                       std::string_view skin_id, std::string_view new_label);

// Removes every entry with `skin_id`; an id not in the list is no error (the file is written).
Result<std::vector<SavedSkin>> remove_saved_skin_entry(const core::AppHandle* app, std::string_view account_id,
                                                       std::string_view skin_id);

// The account's list, empty when it has none; writes nothing.
Result<std::vector<SavedSkin>> saved_skins_for_account(const core::AppHandle* app, std::string_view account_id);

// "created-{nanoseconds}-{counter}" from the process-wide counter, which starts at 0.
std::string next_created_skin_id();

}  // namespace ruvo::skins
