/*
 * Answers for the moment of the call from two launch states: the running flag first, then the
 * active scopes of the current preparation generation.
 */
#include "versions/upkeep/game_files_guard.hpp"

#include "launch/basics/preparation.hpp"
#include "launch/game_running.hpp"

namespace ruvo::versions {

Result<void> free_game_files() {
    if (launch::MINECRAFT_RUNNING.load()) return fail(std::string(game_running_text));
    if (launch::active_preparation_scopes(launch::current_preparation_generation()) > 0) {
        return fail(std::string(launch_preparing_text));
    }
    return {};
}

}  // namespace ruvo::versions
