#pragma once
// The secure WebSocket connection to the address service, with its size limits and time limits.
// Every failure of the transport is the one default message the user sees.

#include <chrono>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/result.hpp"
#include "hosting/hosting_address_state.hpp"

namespace ruvo::hosting {

class AddressSocket final : public AddressConnection {
public:
    // Name resolution, TCP, TLS and the opening handshake, all within `limit`. The endpoints
    // record's host map and extra CA apply, as for the HTTP clients.
    static boost::asio::awaitable<Result<std::unique_ptr<AddressSocket>>> open(std::string url,
                                                                            std::chrono::milliseconds limit);
    ~AddressSocket() override;

    boost::asio::awaitable<Result<void>> send_text(std::string text, std::chrono::milliseconds limit);
    // The next text message of at most 4096 bytes, within `limit`; pings are answered on the way.
    boost::asio::awaitable<Result<std::string>> read_text(std::chrono::milliseconds limit);

    struct Impl;

private:
    explicit AddressSocket(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace ruvo::hosting
