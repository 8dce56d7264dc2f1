#pragma once
// The import of a jar dropped on the page: its bytes arrive as the raw body of the call, its
// name and modpack in headers. The jar is written to the modpack's local-mods folder, then the
// store edit runs on the main thread, where the page's other modpack edits run.

#include <optional>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/raw_request.hpp"
#include "core/result.hpp"
#include "mods/mod_entry.hpp"

namespace ruvo::mods {

inline constexpr std::uint64_t max_local_mod_bytes = std::uint64_t{1} << 30;  // exactly 1 GiB allowed
inline constexpr std::string_view import_interrupted_text = "The import was interrupted.";

// The last component of a dropped path, split at "/" and "\"; nothing when it ends in ".." or
// holds no name.
std::optional<std::string> last_path_component(std::string_view path);

Result<ModEntry> import_local_mod_bytes(core::AppHandle& app, core::RawRequest request);

// The store edit of an import: appends the entry to the modpack's mods. Runs on the main thread.
Result<void> append_local_mod_entry(const core::AppHandle& app, std::string_view modpack_id, ModEntry entry);

// Hands append_local_mod_entry to the main thread and waits for its reply; a job that is dropped
// without answering gives "The import was interrupted.".
Result<void> append_on_main_thread(core::AppHandle& app, std::string modpack_id, ModEntry entry);

}  // namespace ruvo::mods
