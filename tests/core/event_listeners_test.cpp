// Core-side event listeners: who hears what, and that a removed listener is never called again.

#include "core/event_listeners.hpp"

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace ruvo::core {
namespace {

TEST(EventListeners, OnlyListenersOfTheEventHearItInTheOrderAdded) {
    EventListeners listeners;
    std::vector<std::string> heard;
    const auto first = listeners.add("a", [&](const std::string& p) { heard.push_back("1:" + p); });
    listeners.add("b", [&](const std::string& p) { heard.push_back("b:" + p); });
    listeners.add("a", [&](const std::string& p) { heard.push_back("2:" + p); });
    listeners.notify("a", "x");
    listeners.remove(first);
    listeners.remove(first);  // a second removal is harmless
    listeners.remove(999);
    listeners.notify("a", "y");
    EXPECT_EQ(heard, (std::vector<std::string>{"1:x", "2:x", "2:y"}));
}

TEST(EventListeners, RemovalWaitsForARunningCallAndNoCallFollows) {
    EventListeners listeners;
    std::promise<void> inside, release;
    auto released = release.get_future().share();
    std::atomic<int> calls{0};
    auto owned = std::make_shared<int>(1);
    std::weak_ptr<int> watch = owned;
    const auto id = listeners.add("e", [&, owned = std::move(owned)](const std::string&) {
        if (calls++ == 0) {
            inside.set_value();
            released.wait();
        }
    });
    std::thread sender([&] { listeners.notify("e", "null"); });
    inside.get_future().wait();
    std::atomic<bool> removed{false};
    std::thread remover([&] {
        listeners.remove(id);
        removed = true;
    });
    // The removal cannot finish while the call runs; once it does, the handler and what it held
    // are gone and later events reach nobody.
    EXPECT_FALSE(removed.load());
    release.set_value();
    remover.join();
    sender.join();
    EXPECT_TRUE(watch.expired());
    listeners.notify("e", "null");
    EXPECT_EQ(calls.load(), 1);
}

TEST(EventListeners, AHandlerMayRemoveItself) {
    EventListeners listeners;
    int calls = 0;
    std::uint64_t id = 0;
    id = listeners.add("e", [&](const std::string&) {
        ++calls;
        listeners.remove(id);
    });
    listeners.notify("e", "1");
    listeners.notify("e", "2");
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace ruvo::core
