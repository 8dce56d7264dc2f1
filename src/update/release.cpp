/*
 * Picks a target's build from a notice; the top-level build serves when "platforms" is missing or
 * lacks the target, and counts only with both address and signature.
 */
#include "update/release.hpp"

#include <fmt/format.h>

namespace ruvo::update {

Result<ReleaseBuild> build_for_target(const ReleaseNotice& notice, std::string_view target) {
    if (notice.platforms) {
        if (const auto found = notice.platforms->find(std::string(target)); found != notice.platforms->end()) {
            return found->second;
        }
    }
    if (notice.url && notice.signature) return ReleaseBuild{*notice.url, *notice.signature};
    return fail(fmt::format("The release {} has no build for {}.", notice.version, target));
}

}  // namespace ruvo::update
