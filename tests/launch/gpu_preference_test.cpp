/*
 * Applies the GPU preference to a command that runs env, so that the variables are checked twice:
 * in the returned list, exactly and in order, and in the environment the child process prints,
 * with the log wording tested apart.
 */
#include "launch/gpu_preference.hpp"

#include <gtest/gtest.h>

#include "platform/process_output.hpp"

namespace ruvo::launch {
namespace {

struct GpuCase {
    bool nvidia;
    std::vector<std::string> variables;
};

class GpuPreference : public ::testing::TestWithParam<GpuCase> {};

TEST_P(GpuPreference, TheGameSeesTheOffloadVariables) {
    platform::Command command{.program = "env"};
    const auto set = apply_gpu_preference(command.environment, GpuDrivers{.nvidia = GetParam().nvidia});
    EXPECT_EQ(set, GetParam().variables);
    auto ran = platform::run_to_completion(command);
    ASSERT_TRUE(ran) << ran.error();
    // The newline makes the value match to its end: DRI_PRIME=1 would otherwise also be found in
    // DRI_PRIME=10.
    for (const auto& variable : GetParam().variables) EXPECT_NE(ran->out.find(variable + "\n"), std::string::npos) << variable;
    // The loop above proves only presence, so the case without the NVIDIA driver checks separately
    // that the offload variable stays away.
    if (!GetParam().nvidia) {
        EXPECT_EQ(ran->out.find("__NV_PRIME_RENDER_OFFLOAD="), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Drivers, GpuPreference,
                         ::testing::Values(GpuCase{false, {"DRI_PRIME=1"}},
                                           GpuCase{true,
                                                   {"DRI_PRIME=1", "__NV_PRIME_RENDER_OFFLOAD=1",
                                                    "__GLX_VENDOR_LIBRARY_NAME=nvidia"}}));

TEST(GpuPreferenceLog, NamesTheVariables) {
    EXPECT_EQ(gpu_preference_log_line({"DRI_PRIME=1", "__NV_PRIME_RENDER_OFFLOAD=1"}),
              "  Graphics: dedicated GPU requested (DRI_PRIME=1, __NV_PRIME_RENDER_OFFLOAD=1)");
}

}  // namespace
}  // namespace ruvo::launch
