/*
 * Checks that presence commands reach only a receiver that is open when they are sent, that they
 * arrive in sending order, and that a second open fails while one receiver lives.
 */
#include "social/presence.hpp"

#include <gtest/gtest.h>

namespace ruvo::social {
namespace {

using namespace std::chrono_literals;

TEST(PresenceChannel, DropsMessagesWhileNoThreadListens) {
    send_presence_command(SetHidden{true});
    auto receiver = open_presence_channel();
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(receiver->receive(0ms), std::nullopt);
}

TEST(PresenceChannel, DeliversInOrderToTheOneOpenReceiver) {
    auto receiver = open_presence_channel();
    ASSERT_NE(receiver, nullptr);
    // A null result is the refusal; the first receiver stays usable, as the reads below show.
    EXPECT_EQ(open_presence_channel(), nullptr);
    send_presence_command(SetHidden{true});
    send_discord_activity("In the launcher", "");
    send_presence_command(ClearActivity{});
    EXPECT_EQ(receiver->receive(1s), PresenceCommand(SetHidden{true}));
    EXPECT_EQ(receiver->receive(1s), PresenceCommand(SetActivity{"In the launcher", ""}));
    EXPECT_EQ(receiver->receive(1s), PresenceCommand(ClearActivity{}));
}

TEST(PresenceChannel, ClosesWhenTheReceiverGoes) {
    // Dropping the receiver at once must both free the place for the next open and leave the
    // following send without a listener.
    open_presence_channel().reset();
    send_presence_command(Shutdown{});
    auto receiver = open_presence_channel();
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(receiver->receive(0ms), std::nullopt);
}

}  // namespace
}  // namespace ruvo::social
