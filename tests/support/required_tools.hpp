#pragma once
// Tests that need something beyond the build (node and the game-protocol peers, root for the
// network lab) skip on a developer's machine without it and say why. Where CI is set, every such
// test must run: a missing tool fails the test with the same reason.
//
//     if (!have_node()) RUVO_MISSING_TOOL("no node at /usr/bin/node");

#include <cstdlib>
#include <string_view>

namespace ruvo::test {

// CI set to anything but empty, "0" or "false".
inline bool tools_required() {
    const char* value = std::getenv("CI");
    if (value == nullptr) return false;
    const std::string_view ci(value);
    return !ci.empty() && ci != "0" && ci != "false";
}

}  // namespace ruvo::test

// In a test body or SetUp: fails where tools are required, skips elsewhere.
#define RUVO_MISSING_TOOL(reason)                                                          \
    do {                                                                                   \
        if (::ruvo::test::tools_required()) FAIL() << (reason) << " (needed where CI is set)"; \
        GTEST_SKIP() << (reason);                                                          \
    } while (false)
