#pragma once
// The managed state of the address service: at most one authenticated session, kept for reuse,
// behind an asynchronous lock that every request holds from its start to its end.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/async_lock.hpp"

namespace ruvo::hosting {

// An open connection to the address service, past its hello and login. The transport lives in
// the sharing layer; dropping the object drops the connection without a close frame.
class AddressConnection {
public:
    virtual ~AddressConnection() = default;
};

struct AddressServiceSession {
    std::unique_ptr<AddressConnection> connection;
    std::string account_id;  // the owner id the login proved
    std::chrono::steady_clock::time_point authenticated_at;
};

struct HostingAddressState {
    static constexpr std::string_view managed_state_name = "HostingAddressState";

    core::AsyncLock lock;
    std::optional<AddressServiceSession> session;  // guarded by `lock`
    // The monotonic clock the reuse window is measured on; tests move it by hand.
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
};

}  // namespace ruvo::hosting
