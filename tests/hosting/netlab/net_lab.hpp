#pragma once
// The network lab: three network namespaces joined by veth pairs, all made for this test
// process and removed with it.
//
//     pc      lan0 10.77.0.2/24, default via 10.77.0.1
//     router  lan0 10.77.0.1/24, wan0 203.0.113.5/24 (forwarding, its own nftables table)
//     inet    wan0 203.0.113.1/24 and 203.0.113.53/24 (the name server)
//
// No link reaches the host's own namespace: nothing a test sends leaves the lab or loopback.
// Names carry the process id ("ruvo-lab-<pid>-pc"), so parallel runs never meet; labs of dead
// runs are swept before a new one is made.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lab_process.hpp"

namespace ruvo::netlab {

enum class Node { pc, router, inet };

inline constexpr const char* pc_address = "10.77.0.2";
inline constexpr const char* router_lan_address = "10.77.0.1";
inline constexpr const char* router_wan_address = "203.0.113.5";
inline constexpr const char* inet_address = "203.0.113.1";
inline constexpr const char* name_server_address = "203.0.113.53";
inline constexpr const char* lab_prefix = "ruvo-lab-";

class NetLab {
public:
    // Builds the lab, or says why it cannot be built here.
    static std::optional<std::string> build(NetLab& into);

    NetLab() = default;
    ~NetLab();
    NetLab(const NetLab&) = delete;
    NetLab& operator=(const NetLab&) = delete;

    std::string name(Node node) const;
    const std::filesystem::path& folder() const { return folder_; }

    // `argv` run inside `node` (ip netns exec).
    CommandOutcome run_in(Node node, std::vector<std::string> argv) const;
    std::vector<std::string> exec_in(Node node, std::vector<std::string> argv) const;

    // Moves the calling thread into `node`; threads it starts afterwards are born there.
    bool enter(Node node) const;

    void remove();

private:
    std::string prefix_;
    std::filesystem::path folder_;
    bool made_ = false;
};

// Removes the labs of runs whose process is gone, with any daemon left inside them.
void sweep_stale_labs();

// While alive, the calling thread is in `node`: sockets opened meanwhile belong there.
class InNamespace {
public:
    InNamespace(const NetLab& lab, Node node);
    ~InNamespace();
    InNamespace(const InNamespace&) = delete;
    InNamespace& operator=(const InNamespace&) = delete;

private:
    int previous_ = -1;
};

}  // namespace ruvo::netlab
