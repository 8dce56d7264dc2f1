#pragma once
// Loading the launcher's whole-file stores (settings, accounts, modpacks, instances) without
// ever losing one: a store that cannot be read is moved aside before defaults take its place,
// and where that is not possible the caller is told not to save over it.

#include <concepts>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/result.hpp"

namespace ruvo::core {

// Renames an unreadable store to "{stem}.corrupt-{unix seconds}.json" in its folder, or to
// "{stem}.corrupt-{seconds}-{n}.json" (n = 2, 3, ...) when that name is taken: an earlier aside
// copy is never replaced. Prints "[RUVO] {} could not be read and was moved to {}" on success
// and nothing on failure.
bool move_corrupt_json_aside(const std::filesystem::path& store);

// A loaded store. `savable` is false when the file on disk is not what `value` came from and
// could not be moved out of the way; saving would then destroy it.
template <class T>
struct LoadedStore {
    T value;
    bool savable;
};

// What load_store found on disk before parsing.
struct StoreText {
    std::optional<std::string> text;  // valid UTF-8; nothing when defaults apply
    bool savable;
};

// Missing file: no text, savable. A read failure of the system (permissions, I/O, a folder in
// its place): no text, not savable, the file left alone. Not UTF-8: moved aside; savable when
// that worked.
StoreText read_store_text(const std::filesystem::path& store);

// move_corrupt_json_aside, with a line on standard error when it fails. Answers `savable`.
bool set_unparsable_store_aside(const std::filesystem::path& store);

// Reads the store at `path` with `parse`; defaults wherever it is missing or unreadable.
template <class T, class Parse>
    requires std::is_invocable_r_v<Result<T>, Parse, std::string_view>
LoadedStore<T> load_store(const std::filesystem::path& path, Parse&& parse, T defaults = T{}) {
    StoreText raw = read_store_text(path);
    if (!raw.text) return {std::move(defaults), raw.savable};
    Result<T> parsed = std::forward<Parse>(parse)(std::string_view(*raw.text));
    if (parsed) return {std::move(*parsed), true};
    return {std::move(defaults), set_unparsable_store_aside(path)};
}

}  // namespace ruvo::core
