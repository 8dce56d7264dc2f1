#pragma once
// The managed state of the public addresses reserved at the address service. The address
// commands are not built yet, so the record has nothing in it so far.

#include <mutex>
#include <string_view>

namespace ruvo::hosting {

// The reservation as last read from the address service.
struct HostingAddressRecord {};

struct HostingAddressState {
    static constexpr std::string_view managed_state_name = "HostingAddressState";

    std::mutex mutex;
    HostingAddressRecord record;  // guarded by `mutex`
};

}  // namespace ruvo::hosting
