#pragma once
// A hand-made router in the lab's router namespace, for what Debian's miniupnpd never does:
// scripted SSDP answers (from 10.77.0.1 or from 198.51.100.1), a scripted HTTP side on
// 10.77.0.1:5000 and scripted NAT-PMP answers on 10.77.0.1:5351. Every request is recorded.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net_lab.hpp"

namespace ruvo::netlab {

using Datagram = std::vector<std::uint8_t>;

inline constexpr const char* foreign_sender_address = "198.51.100.1";

struct UdpReply {
    Datagram bytes;
    bool from_foreign_sender = false;  // sent from 198.51.100.1 instead
};

// A UDP service of the router; the script gets each request and its number (0 first).
class RouterUdpPeer {
public:
    using Script = std::function<std::vector<UdpReply>(const Datagram& request, std::size_t index)>;
    // `multicast`: bound to the port on every address and joined to 239.255.255.250 on lan0.
    RouterUdpPeer(const NetLab& lab, std::uint16_t port, bool multicast, Script script);
    ~RouterUdpPeer();
    RouterUdpPeer(const RouterUdpPeer&) = delete;
    RouterUdpPeer& operator=(const RouterUdpPeer&) = delete;

    std::vector<Datagram> requests() const;

private:
    void serve();

    Script script_;
    int fd_ = -1;
    int foreign_fd_ = -1;
    std::atomic<bool> done_{false};
    mutable std::mutex mutex_;
    std::vector<Datagram> requests_;
    std::thread thread_;
};

struct HttpExchange {
    std::string method;
    std::string path;
    std::string headers;  // as sent, one "Name: value" a line
    std::string body;
};

// The router's HTTP side on 10.77.0.1:5000; the handler gives the whole raw response.
class RouterHttpPeer {
public:
    using Handler = std::function<std::string(const HttpExchange& request)>;
    RouterHttpPeer(const NetLab& lab, Handler handler);
    ~RouterHttpPeer();
    RouterHttpPeer(const RouterHttpPeer&) = delete;
    RouterHttpPeer& operator=(const RouterHttpPeer&) = delete;

    std::vector<HttpExchange> requests() const;

    static std::string response(int status, const std::string& body);

private:
    void serve();
    void answer(int connection);

    Handler handler_;
    int fd_ = -1;
    std::atomic<bool> done_{false};
    mutable std::mutex mutex_;
    std::vector<HttpExchange> requests_;
    std::thread thread_;
};

}  // namespace ruvo::netlab
