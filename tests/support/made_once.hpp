#pragma once
// A file or folder that the test processes of one build folder make once and then share: the
// compiled stand-in jars and classes. Every test runs in a process of its own, and on a fresh
// build many of them ask at the same moment.
//
//     const auto jar = test::made_once(cache / "client-123.jar", [&](const std::filesystem::path& staging) {
//         std::filesystem::copy_file(built, staging);
//     });
//
// The first process to take the target's lock file makes it at `staging` (a path of its own
// beside the target) and renames it into place; the others wait on the lock and take what it
// made. A target in place is never made again or replaced, so bytes one process read are the
// bytes every other one reads, and a process killed while making leaves no half target behind.

#include <filesystem>
#include <functional>

namespace ruvo::test {

std::filesystem::path made_once(const std::filesystem::path& target,
                             const std::function<void(const std::filesystem::path& staging)>& make);

}  // namespace ruvo::test
