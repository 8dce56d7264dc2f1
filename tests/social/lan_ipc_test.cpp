#include "social/lan_ipc.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace ruvo::social {
namespace {

TEST(LanIpcPort, ReadsTheFirstSetVariableAndFallsBackOnBadValues) {
    const struct {
        const char* ruvo;
        const char* vosmarel;
        std::uint16_t port;
        bool warns;
    } cases[] = {
        {nullptr, nullptr, 17474, false}, {"17475", nullptr, 17475, false}, {"+17475", nullptr, 17475, false},
        {"", nullptr, 17474, false},      {"", "18000", 17474, false},      {nullptr, "18000", 18000, false},
        {"19000", "18000", 19000, false}, {"65535", nullptr, 65535, false}, {"0017474", nullptr, 17474, false},
        {"abc", nullptr, 17474, true},    {"70000", nullptr, 17474, true},  {"65536", nullptr, 17474, true},
        {" 1", nullptr, 17474, true},     {"1 ", nullptr, 17474, true},     {"+", nullptr, 17474, true},
        {"-1", nullptr, 17474, true},     {"++1", nullptr, 17474, true},    {nullptr, "x", 17474, true},
        {"99999999999999999999", nullptr, 17474, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.ruvo ? c.ruvo : "(unset)") << " / "
                                          << (c.vosmarel ? c.vosmarel : "(unset)"));
        test::ScopedEnvSet env{{"RUVO_IPC_PORT", c.ruvo}, {"VOSMAREL_IPC_PORT", c.vosmarel}};
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(lan_ipc_port(), c.port);
        const std::string warning = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(!warning.empty(), c.warns) << warning;
    }
}

}  // namespace
}  // namespace ruvo::social
