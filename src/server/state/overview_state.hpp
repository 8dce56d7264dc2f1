#pragma once
// The managed state of the server-overview window: a lock over nothing, held while the window
// is opened or focused, so two requests never open two windows.

#include <string_view>

#include "core/async_lock.hpp"

namespace ruvo::server {

struct OverviewState {
    static constexpr std::string_view managed_state_name = "OverviewState";

    core::AsyncLock opening;
};

}  // namespace ruvo::server
