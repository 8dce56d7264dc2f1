#pragma once
// Building the compiled application context on a thread of its own with an 8 MiB stack, since
// the configuration's tables are built deep on the stack.

#include <functional>
#include <memory>

#include "config/app_context.hpp"

namespace ruvo::app {

inline constexpr std::size_t context_thread_stack = 0x800000;

// The context, or the reason it could not be built; a thread that cannot be started is reported
// the same way. `meanwhile` runs on the calling thread while the context is built.
struct ContextFailure {
    enum class Kind { thread_not_started, build_failed } kind;
    std::string text;
};
std::expected<std::shared_ptr<const config::AppContext>, ContextFailure> build_context_on_own_thread(
    const std::function<void()>& meanwhile = {});

}  // namespace ruvo::app
