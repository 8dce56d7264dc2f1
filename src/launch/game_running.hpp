#pragma once
// Whether the game runs, as the launch records it: true from the moment the started game
// process is stored in its slot until the exit watcher or a kill takes it out.

#include <atomic>

namespace ruvo::launch {

// Read and written without a lock.
extern std::atomic<bool> MINECRAFT_RUNNING;

}  // namespace ruvo::launch
