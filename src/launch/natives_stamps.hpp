#pragma once
// Whether a version's natives need extracting again: not when the stamps show the same jars, with
// the same SHA-1 and in the same order, were extracted into the folder before, and every file that
// extraction wrote still has the bytes it wrote.

#include <vector>

#include "launch/launch_context.hpp"
#include "launch/library_plan.hpp"
#include "versions/java/natives.hpp"

namespace ruvo::launch {

bool natives_unchanged(LaunchContext& launch, const std::vector<NativesJar>& jars);

// Keeps what one extraction of all `jars` wrote; a jar without SHA-1 keeps nothing.
void remember_natives(LaunchContext& launch, const std::vector<NativesJar>& jars,
                      const std::vector<versions::ExtractedNative>& written);

}  // namespace ruvo::launch
