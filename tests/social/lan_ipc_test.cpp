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
        const char* warning;  // the quoted candidate, or nullptr for no warning
    } cases[] = {
        {nullptr, nullptr, 17474, nullptr}, {"17475", nullptr, 17475, nullptr}, {"+17475", nullptr, 17475, nullptr},
        {"017475", nullptr, 17475, nullptr}, {nullptr, "18000", 18000, nullptr}, {"19000", "18000", 19000, nullptr},
        {"65535", nullptr, 65535, nullptr},
        // An empty value is a value: it warns and does not fall through.
        {"", nullptr, 17474, ""}, {"", "18000", 17474, ""},
        // 0 would bind a port the Host check could never name.
        {"0", nullptr, 17474, "0"}, {"abc", "18000", 17474, "abc"}, {"17475 ", nullptr, 17474, "17475 "},
        {"-1", nullptr, 17474, "-1"}, {"+", nullptr, 17474, "+"}, {"65536", nullptr, 17474, "65536"},
        {"0x10", nullptr, 17474, "0x10"}, {"++1", nullptr, 17474, "++1"}, {nullptr, "x", 17474, "x"},
        // Not valid UTF-8 counts as unset.
        {"\xff", "18000", 18000, nullptr}, {"\xff", nullptr, 17474, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.ruvo ? c.ruvo : "(unset)") << " / "
                                          << (c.vosmarel ? c.vosmarel : "(unset)"));
        test::ScopedEnvSet env{{"RUVO_IPC_PORT", c.ruvo}, {"VOSMAREL_IPC_PORT", c.vosmarel}};
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(lan_ipc_port(), c.port);
        const std::string warning = ::testing::internal::GetCapturedStderr();
        if (c.warning) {
            EXPECT_EQ(warning, std::string("[LAN IPC] Ungültiger RUVO_IPC_PORT=\"") + c.warning +
                                   "\". Fallback auf 17474\n");
        } else {
            EXPECT_EQ(warning, "");
        }
    }
}

}  // namespace
}  // namespace ruvo::social
