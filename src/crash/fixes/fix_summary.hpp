#pragma once
// How a fix command is shown to the player, and which commands delete files.

#include <string>

#include "crash/fix_commands.hpp"

namespace ruvo::crash {

std::string crash_fix_summary(const CrashFixCommand& command);

// The four cache commands, which all wipe the same set of launch caches.
bool is_cache_command(const CrashFixCommand& command);
// What an undo cannot bring back: the cache commands and remove_mod.
bool is_destructive_command(const CrashFixCommand& command);

}  // namespace ruvo::crash
