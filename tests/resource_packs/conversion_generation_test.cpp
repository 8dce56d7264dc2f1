/*
 * Pins the counter behind conversion runs: beginning a run hands out a number and makes the
 * earlier ones superseded, and a cancel moves the counter without handing one out.
 */
#include "resource_packs/conversion_generation.hpp"

#include <gtest/gtest.h>

namespace ruvo::resource_packs {
namespace {

TEST(ConversionGeneration, ANewerRunSupersedesTheRunsUnderWay) {
    const std::uint64_t first = begin_resource_pack_conversion();
    EXPECT_FALSE(resource_pack_conversion_superseded(first));
    const std::uint64_t second = begin_resource_pack_conversion();
    EXPECT_TRUE(resource_pack_conversion_superseded(first));
    EXPECT_FALSE(resource_pack_conversion_superseded(second));
}

TEST(ConversionGeneration, ACancelSupersedesWithoutStartingARun) {
    const std::uint64_t run = begin_resource_pack_conversion();
    supersede_resource_pack_conversions();
    EXPECT_TRUE(resource_pack_conversion_superseded(run));
    // The cancel used up one number: with run at 5, it moved to 6 and this call returns 7.
    EXPECT_EQ(begin_resource_pack_conversion(), run + 2);
}

}  // namespace
}  // namespace ruvo::resource_packs
