#pragma once
// One proxied game connection: the inbound event listener that fills its byte queue, and the
// reader and writer pumps on their own threads. Ending either object ends its part for good: a
// removed listener is never called again, and a closed connection gets no more bytes.

#include <cstdint>
#include <memory>
#include <string>
#include <optional>
#include <string_view>
#include <thread>

#include "core/app_handle.hpp"
#include "relay/tunnel_bytes.hpp"

namespace ruvo::relay {

class InboundListener {
public:
    InboundListener(std::shared_ptr<core::AppHandle> app, const ProxyInstance& instance,
                    std::shared_ptr<ByteChannel> channel);
    // Removes the listener, then closes the queue's sending side.
    ~InboundListener();
    InboundListener(const InboundListener&) = delete;
    InboundListener& operator=(const InboundListener&) = delete;

private:
    std::shared_ptr<core::AppHandle> app_;
    std::shared_ptr<ByteChannel> channel_;
    std::uint64_t id_ = 0;
};

class TunnelConnection {
public:
    // Takes the connected socket `fd` and starts both pumps.
    TunnelConnection(std::shared_ptr<core::AppHandle> app, const ProxyInstance& instance,
                     std::shared_ptr<ByteChannel> channel, int fd);
    // Shuts the queue and the socket both ways, waits for both pumps, closes the socket.
    ~TunnelConnection();
    TunnelConnection(const TunnelConnection&) = delete;
    TunnelConnection& operator=(const TunnelConnection&) = delete;

private:
    void read_pump();
    void write_pump();

    std::shared_ptr<core::AppHandle> app_;
    const ProxyInstance& instance_;
    std::shared_ptr<ByteChannel> channel_;
    int fd_;
    std::thread reader_;
    std::thread writer_;
};

// Writes all of `bytes`, continuing after partial writes; the error text, or none.
std::optional<std::string> write_all(int fd, std::string_view bytes);
std::string errno_text(int error);

}  // namespace ruvo::relay
