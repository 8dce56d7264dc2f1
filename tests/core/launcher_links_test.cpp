/*
 * Gives is_ruvo_deep_link texts that must and must not count as links. Letter case does not
 * matter, and nothing needs to follow the `://`.
 */
#include "core/launcher_links.hpp"

#include <gtest/gtest.h>

namespace ruvo::core {
namespace {

TEST(LauncherLinks, EitherSchemeInAnyAsciiCase) {
    for (const std::string_view link : {"rudovevuzeva://join/abc", "RUDOVEVUZEVA://", "vosmarel://x", "VosMarel://x?y=\"z\""}) {
        EXPECT_TRUE(is_ruvo_deep_link(link)) << link;
    }
    // The near misses have a broken `://`, something before the scheme, or, in the last one, a
    // non-ASCII look-alike letter.
    for (const std::string_view other : {"", "rudovevuzeva:", "rudovevuzeva:/x", "vosmarel//x", " vosmarel://x",
                                         "https://ruvo.example", "--url=vosmarel://x", "rudovevuzevа://x"}) {
        EXPECT_FALSE(is_ruvo_deep_link(other)) << other;
    }
}

}  // namespace
}  // namespace ruvo::core
