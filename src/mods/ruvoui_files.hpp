#pragma once
// The interface mod's jar on disk: the size and digest tests, finding a usable jar in a folder,
// putting one in place (a hard link where it can, so cache and mods folder share the bytes),
// the per-key cache, and clearing older jars. File-system faults count as "absent" here.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "mods/ruvoui_records.hpp"

namespace ruvo::mods {

// Exists (links followed), is not empty, and has the request's size when it gives one.
bool ruvoui_file_size_ok(const std::filesystem::path& path, const RuvoUiExternalSpec& request);

// ruvoui_file_size_ok, and the request's SHA-256 when it carries a usable one.
bool ruvoui_file_matches(const std::filesystem::path& path, const RuvoUiExternalSpec& request);

// The file's SHA-256 equals `expected` (already normalised).
bool file_sha256_matches(const std::filesystem::path& path, std::string_view expected);

// The requested name when its size is right, else the first interface-mod jar of the listing
// that is. Sizes only: the caller decides whether the digest must be checked.
std::optional<std::filesystem::path> find_ruvoui_jar(const std::filesystem::path& folder,
                                                     const RuvoUiExternalSpec& request);

// As find_ruvoui_jar, but a jar must also have the request's digest (each candidate is hashed).
std::optional<std::filesystem::path> find_matching_ruvoui_jar(const std::filesystem::path& folder,
                                                              const RuvoUiExternalSpec& request);

// Replaces `target` by a hard link to `source`, or a copy when no link can be made.
Result<void> copy_ruvoui_into_place(const std::filesystem::path& source, const std::filesystem::path& target);

// Renames `source` onto `target` (a copy and a removal across volumes); failures are ignored.
void move_ruvoui_into_place(const std::filesystem::path& source, const std::filesystem::path& target);

// Puts the cached jar of the request at `target` when one with the request's size and digest
// is there; true when it did.
bool restore_ruvoui_from_cache(const std::filesystem::path& cache_entry, const RuvoUiExternalSpec& request,
                               const std::filesystem::path& target);

// Caches the installed jar under the request's name, once it matches the request, and clears
// other jars of the entry.
Result<void> update_ruvoui_cache(const std::filesystem::path& cache_entry, const RuvoUiExternalSpec& request,
                                 const std::filesystem::path& installed);

// Deletes every interface-mod jar in `folder` but `keep` (compared exactly); the deleted names
// in listing order.
std::vector<std::string> remove_old_ruvoui_jars(const std::filesystem::path& folder,
                                                const std::optional<std::string>& keep);

void remove_file_quietly(const std::filesystem::path& path);

}  // namespace ruvo::mods
