// The bounded senders between the commands and a supervisor.

#include <gtest/gtest.h>

#include "server/process/request_box.hpp"

namespace ruvo::server {
namespace {

struct Box {
    std::shared_ptr<RequestBox> box = std::make_shared<RequestBox>();
    int wakes = 0;
    Box(std::size_t room) {
        box->console_room = room;
        box->wake = [this] { ++wakes; };
    }
};

TEST(RequestBox, TheStopChannelHoldsOneRequest) {
    Box b(32);
    BoxStopSender stop(b.box);
    EXPECT_TRUE(stop.try_send());
    EXPECT_FALSE(stop.try_send());  // one already waits
    EXPECT_TRUE(b.box->take_stop());
    EXPECT_FALSE(b.box->take_stop());
    EXPECT_TRUE(stop.try_send());  // room again once taken
    EXPECT_EQ(b.wakes, 2);
    b.box->close();
    EXPECT_FALSE(stop.try_send());
}

TEST(RequestBox, ConsoleRequestsWaitInOrderUpToTheRoom) {
    Box b(2);
    BoxConsoleSender console(b.box);
    ConsoleRequest first{"one", {}}, second{"two", {}}, third{"three", {}};
    EXPECT_TRUE(console.try_send(first));
    EXPECT_TRUE(console.try_send(second));
    EXPECT_FALSE(console.try_send(third));
    EXPECT_EQ(third.command, "three");  // a refused request stays the caller's
    EXPECT_EQ(b.box->take_console()->command, "one");
    EXPECT_TRUE(console.try_send(third));
    EXPECT_EQ(b.box->take_console()->command, "two");

    // Closing hands back what still waits and refuses the rest.
    const auto unanswered = b.box->close();
    ASSERT_EQ(unanswered.size(), 1u);
    EXPECT_EQ(unanswered.front().command, "three");
    ConsoleRequest late{"late", {}};
    EXPECT_FALSE(console.try_send(late));
    EXPECT_EQ(b.wakes, 3);
}

}  // namespace
}  // namespace ruvo::server
