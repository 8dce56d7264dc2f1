#pragma once
// The process's lab, built once before the first test: the main thread moves into the PC's
// namespace while it is still the only thread, so every thread the tests start later (the
// runtime's workers, the fakes) and every socket they open are on the PC. The routers and the
// internet are reached by other processes (ip netns exec) or by sockets opened in InNamespace.

#include <string>

#include "lab_router.hpp"
#include "net_lab.hpp"
#include "support/required_tools.hpp"

namespace ruvo::netlab {

// Null when the lab could not be built; then lab_unavailable_reason() says why.
const NetLab* the_lab();
const std::string& lab_unavailable_reason();
// True when the lab should have been built here (root, tools installed) but was not.
bool lab_broken();

// A line to the internet's outside prober and its one-line answer ("ok …" or "fail …").
std::string ask_prober(const std::string& request);

}  // namespace ruvo::netlab

// In a fixture's SetUp: skips the test where the lab cannot exist (not root, no tools, no
// `ip netns`), and fails it where the lab should exist but broke, or anywhere CI is set. The
// router starts each test with its plain table (masquerade only), whatever the test before left.
#define RUVO_NEED_LAB()                                                                   \
    do {                                                                                  \
        if (::ruvo::netlab::the_lab() != nullptr) {                                       \
            ASSERT_TRUE(::ruvo::netlab::reset_router_table(*::ruvo::netlab::the_lab(), {}).ok()); \
            break;                                                                        \
        }                                                                                 \
        if (::ruvo::netlab::lab_broken()) FAIL() << ::ruvo::netlab::lab_unavailable_reason(); \
        RUVO_MISSING_TOOL(::ruvo::netlab::lab_unavailable_reason());                      \
    } while (false)
