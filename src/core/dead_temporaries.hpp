#pragma once
// Temporary files that a killed writer left beside its target. A writer names its temporaries
// after its process id; before the next write of the same target, those whose writer is gone
// are removed, so that killed writes do not pile up in the folder.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace ruvo::core {

// A temporary nobody wrote to for this long is taken as abandoned even when a process of its
// writer's id lives: the id may have been reused by another program, and no write of ours
// stalls for an hour.
inline constexpr std::chrono::hours abandoned_temporary_age{1};

// What a name tells of one target's temporary: nothing when it is none of them, else its
// writer's process id (nullopt when the name does not tell it).
struct TemporaryName {
    std::optional<pid_t> writer;
};
using TemporaryNameReader = std::function<std::optional<TemporaryName>(std::string_view name)>;

// One pass over the names in `folder`; only names that start with `prefix` are read by
// `read_name`, and only those are looked at on disk. A temporary goes when its writer is dead,
// or when it is older than abandoned_temporary_age; any other, a live writer's, stays. Failures
// are not reported: a temporary left now is met again by the next write.
void remove_dead_temporaries(const std::filesystem::path& folder, std::string_view prefix,
                             const TemporaryNameReader& read_name);

// remove_dead_temporaries for names that are exactly `prefix` then "{pid}-{counter}".
void remove_dead_counted_temporaries(const std::filesystem::path& folder, std::string_view prefix);

// The end of a temporary's name that its writer counts: "{pid}-{counter}", both decimal.
struct CountedTail {
    pid_t pid = 0;
    std::uint64_t counter = 0;
};
// Nothing when `tail` is not exactly that.
std::optional<CountedTail> parse_counted_tail(std::string_view tail);

}  // namespace ruvo::core
