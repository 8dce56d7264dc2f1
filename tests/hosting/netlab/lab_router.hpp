#pragma once
// The lab's router: its nftables table (masquerade to the internet, the test's own forwards
// and, when asked, hairpin NAT) and Debian's miniupnpd serving UPnP IGD and NAT-PMP on lan0.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net_lab.hpp"

namespace ruvo::netlab {

struct RouterTable {
    // Connections from the PC to 203.0.113.5 come back to the PC ("NAT loopback").
    bool hairpin = false;
    // Ports forwarded by hand from 203.0.113.5 to 10.77.0.2:25567.
    std::vector<std::uint16_t> forwards;
};

// Replaces the router's table "ruvo_lab" with `table` and empty chains for miniupnpd.
CommandOutcome reset_router_table(const NetLab& lab, const RouterTable& table);

// miniupnpd's DNAT rules, one text each.
std::vector<std::string> upnp_port_forwards(const NetLab& lab);

struct MiniupnpdOptions {
    // miniupnpd refuses every mapping while its WAN address is reserved (203.0.113.5 is), unless
    // it is told another one to report.
    bool report_public_address = true;
    bool upnp = true;  // false: NAT-PMP only, no answer to a search
    RouterTable table;
};

class Miniupnpd {
public:
    Miniupnpd(const NetLab& lab, MiniupnpdOptions options = {});
    ~Miniupnpd();
    Miniupnpd(const Miniupnpd&) = delete;
    Miniupnpd& operator=(const Miniupnpd&) = delete;

    // Empty when it serves UPnP and NAT-PMP; else why not.
    const std::string& failure() const { return failure_; }
    std::string log() const;
    // SOAP AddPortMapping requests it has served.
    std::size_t add_port_mapping_requests() const;

private:
    std::unique_ptr<LabProcess> process_;
    std::string failure_;
};

inline constexpr const char* reported_public_address = "198.200.114.5";

}  // namespace ruvo::netlab
