/*
 * Writes the router's nftables table and miniupnpd's configuration, and runs the daemon in the
 * router's namespace. A Miniupnpd first resets the table, because the daemon puts its rules into
 * chains that must exist, then writes its configuration, empties the log, starts the process and
 * waits until NAT-PMP answers. Tests see the effect in two ways: upnp_port_forwards lists the live
 * rules, and the log tells which requests came in.
 */
#include "lab_router.hpp"

#include <fstream>
#include <sstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/wait_until.hpp"

namespace ruvo::netlab {
namespace {

std::string table_text(const RouterTable& table) {
    std::string prerouting = "        jump prerouting_miniupnpd\n";
    for (const auto port : table.forwards) {
        prerouting += "        iifname \"wan0\" tcp dport " + std::to_string(port) + " dnat ip to 10.77.0.2:25567\n";
    }
    std::string postrouting = "        jump postrouting_miniupnpd\n        oifname \"wan0\" masquerade\n";
    if (table.hairpin) {
        prerouting += "        iifname \"lan0\" ip daddr 203.0.113.5 tcp dport 1024-65535 dnat ip to 10.77.0.2:25567\n";
        // The reflected connection must come back through the router, not from the PC itself.
        postrouting += "        ip saddr 10.77.0.0/24 ip daddr 10.77.0.0/24 ct status dnat masquerade\n";
    }
    // The table and chain names here must match the upnp_* lines in miniupnpd_conf, or the
    // daemon's rules have nowhere to go.
    return "table inet ruvo_lab {\n"
           "    chain forward {\n        type filter hook forward priority 0; policy accept;\n        jump miniupnpd\n    }\n"
           "    chain miniupnpd {\n    }\n"
           "    chain prerouting {\n        type nat hook prerouting priority -100; policy accept;\n" +
           prerouting +
           "    }\n"
           "    chain postrouting {\n        type nat hook postrouting priority 100; policy accept;\n" +
           postrouting +
           "    }\n"
           "    chain prerouting_miniupnpd {\n    }\n"
           "    chain postrouting_miniupnpd {\n    }\n"
           "}\n";
}

// The allow line lets the LAN map ports from 1024 up, and the deny line after it refuses the rest;
// the first matching line decides, so their order counts.
std::string miniupnpd_conf(const MiniupnpdOptions& options) {
    std::string conf =
        "ext_ifname=wan0\n"
        "listening_ip=lan0\n"
        "http_port=5000\n"
        "enable_natpmp=yes\n"
        "secure_mode=yes\n"
        "system_uptime=yes\n"
        "uuid=3d3cec3a-8cf0-11e0-98ee-001a6bd2d07b\n"
        "upnp_table_name=ruvo_lab\n"
        "upnp_nat_table_name=ruvo_lab\n"
        "upnp_forward_chain=miniupnpd\n"
        "upnp_nat_chain=prerouting_miniupnpd\n"
        "upnp_nat_postrouting_chain=postrouting_miniupnpd\n"
        "allow 1024-65535 10.77.0.0/24 1024-65535\n"
        "deny 0-65535 0.0.0.0/0 0-65535\n";
    // Only UPnP is switched. NAT-PMP stays on in both cases, because the readiness check depends
    // on it.
    conf += options.upnp ? "enable_upnp=yes\n" : "enable_upnp=no\n";
    if (options.report_public_address) conf += std::string("ext_ip=") + reported_public_address + "\n";
    return conf;
}

// NAT-PMP's socket is the last one miniupnpd opens: an answer to a public-address request
// means it serves everything.
bool natpmp_answers() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in router{};
    router.sin_family = AF_INET;
    router.sin_port = htons(5351);
    ::inet_pton(AF_INET, router_lan_address, &router.sin_addr);
    const unsigned char request[2] = {0, 0};
    bool answered = false;
    if (fd >= 0 && ::sendto(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&router), sizeof router) == 2) {
        pollfd watch{fd, POLLIN, 0};
        unsigned char answer[16];
        // Twelve bytes are a full public-address answer. The result code is not looked at, so a
        // daemon that answers with an error still counts as serving. The 100 ms limit lets the
        // caller soon check again whether the process is alive.
        answered = ::poll(&watch, 1, 100) == 1 && ::recv(fd, answer, sizeof answer, 0) >= 12;
    }
    if (fd >= 0) ::close(fd);
    return answered;
}

std::size_t count_lines_with(const std::string& text, std::string_view needle) {
    std::size_t count = 0;
    // Counts occurrences, going on one character after each hit, so two on one line count twice.
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

}  // namespace

// The old table must go first, since nft -f adds to a table that exists and would leave earlier
// rules in place. The delete fails when there is no table yet, so its result is dropped.
CommandOutcome reset_router_table(const NetLab& lab, const RouterTable& table) {
    (void)lab.run_in(Node::router, {"nft", "delete", "table", "inet", "ruvo_lab"});
    const auto file = lab.folder() / "router.nft";
    // The temporary stream closes at the end of this statement, so the file is complete before nft
    // reads it.
    std::ofstream(file) << table_text(table);
    return lab.run_in(Node::router, {"nft", "-f", file.string()});
}

// Reads only miniupnpd's own chain, so forwards set by hand and the hairpin rule do not appear.
std::vector<std::string> upnp_port_forwards(const NetLab& lab) {
    const auto listed = lab.run_in(Node::router, {"nft", "list", "chain", "inet", "ruvo_lab", "prerouting_miniupnpd"});
    std::vector<std::string> rules;
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("dnat") != std::string::npos) rules.push_back(line.substr(line.find_first_not_of(" \t")));
    }
    return rules;
}

Miniupnpd::Miniupnpd(const NetLab& lab, MiniupnpdOptions options) {
    if (const auto made = reset_router_table(lab, options.table); !made.ok()) {
        failure_ = "nft: " + made.output;
        return;
    }
    const auto conf = lab.folder() / "miniupnpd.conf";
    std::ofstream(conf) << miniupnpd_conf(options);
    const auto log_file = lab.folder() / "miniupnpd.log";
    // LabProcess appends to its log; without this, requests from an earlier router in the same lab
    // would be counted again.
    std::ofstream(log_file, std::ios::trunc).flush();
    // Its own pid file: the packaged default would make parallel labs refuse each other.
    process_ = std::make_unique<LabProcess>(
        lab.exec_in(Node::router, {"miniupnpd", "-f", conf.string(), "-d", "-P", (lab.folder() / "miniupnpd.pid").string()}), log_file);
    // The wait ends on an answer or on the daemon's exit, so running() is asked once more to tell
    // the two apart.
    const bool ready = test::wait_until([&] { return !process_->running() || natpmp_answers(); }) && process_->running();
    if (!ready) failure_ = "miniupnpd did not start: " + process_->log_text();
}

// Destroying process_ stops the daemon; the table stays until the next reset_router_table.
Miniupnpd::~Miniupnpd() = default;

// process_ is null when loading the table failed; the log is then empty.
std::string Miniupnpd::log() const { return process_ ? process_->log_text() : ""; }

std::size_t Miniupnpd::add_port_mapping_requests() const { return count_lines_with(log(), "#AddPortMapping"); }

}  // namespace ruvo::netlab
