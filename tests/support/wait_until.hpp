#pragma once
// Waits for a state that another thread or process brings about. The deadline is generous, so a
// busy machine meets it and only a fault runs into it; the check is made once more at the end.

#include <chrono>
#include <thread>

namespace ruvo::test {

inline constexpr std::chrono::milliseconds generous_deadline{std::chrono::seconds(60)};

template <class Condition>
bool wait_until(Condition&& condition, std::chrono::milliseconds limit = generous_deadline) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

}  // namespace ruvo::test
