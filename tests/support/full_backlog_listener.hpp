#pragma once
// A port on 127.0.0.1 where connecting never completes: the socket listens but never accepts,
// and its backlog is already full, so the kernel drops every further SYN. Connect time-outs
// become testable on loopback.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo::test {

class FullBacklogListener {
public:
    FullBacklogListener();
    ~FullBacklogListener();
    FullBacklogListener(const FullBacklogListener&) = delete;
    FullBacklogListener& operator=(const FullBacklogListener&) = delete;

    std::uint16_t port() const { return port_; }
    std::string url(std::string_view path = "/") const;

private:
    int listener_ = -1;
    std::vector<int> fillers_;
    std::uint16_t port_ = 0;
};

}  // namespace ruvo::test
