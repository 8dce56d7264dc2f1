/*
 * Defines the one process-wide running flag, which starts out false.
 */
#include "launch/game_running.hpp"

namespace ruvo::launch {

std::atomic<bool> MINECRAFT_RUNNING{false};

}  // namespace ruvo::launch
