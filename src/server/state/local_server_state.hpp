#pragma once
// The managed state of the one local server. So far it holds the closing flag: set once when
// the application is asked to close or exit, after which server and hosting operations refuse
// to start anything.

#include <atomic>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::server {

inline constexpr std::string_view closing_text = "RUVO is closing.";

class LocalServerState {
public:
    static constexpr std::string_view managed_state_name = "LocalServerState";

    // Sets the closing flag; true only for the call that set it.
    bool begin_closing() { return !closing_.exchange(true); }
    bool closing() const { return closing_.load(); }

    // "RUVO is closing." while the flag is set.
    Result<void> refuse_while_closing() const;

private:
    std::atomic<bool> closing_{false};
};

}  // namespace ruvo::server
