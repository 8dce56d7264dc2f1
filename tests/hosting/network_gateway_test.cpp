/*
 * Tests how the default gateway is read from text in the format of Linux's /proc/net/route. The
 * first test passes tables and an interface list directly to the parser, so it does not depend on
 * the machine; the second goes through real files to cover a missing one, one too large, and the
 * lookup of the machine's own interfaces.
 */
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hosting/network/gateway_detection.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::hosting::network {
namespace {

using boost::asio::ip::make_address_v4;

// The heading has to be passed over by the parser, as it is no route.
const std::string route_heading = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// One /proc/net/route line; addresses in the kernel's byte order (0101A8C0 is 192.168.1.1).
std::string route_line(std::string_view iface, std::string_view destination, std::string_view gateway, std::string_view mask) {
    // The flags stay 0003 (up, via a gateway) in each line built here, so cases differ only in
    // interface, destination, gateway and mask.
    return std::string(iface) + "\t" + std::string(destination) + "\t" + std::string(gateway) + "\t0003\t0\t0\t0\t" + std::string(mask) +
           "\t0\t0\t0\n";
}

const std::vector<InterfaceAddress> two_interfaces = {
    {"eth0", make_address_v4("192.168.1.20")},
    {"tun0", make_address_v4("10.8.0.2")},
    {"lo", make_address_v4("127.0.0.1")},
};

struct GatewayCase {
    const char* name;
    std::string table;
    std::string expected;  // an address, or the error text
};

TEST(GatewayDetection, PicksTheDefaultRouteOfTheLocalInterface) {
    // Gateways read backwards in byte pairs: FE01A8C0 is C0 A8 01 FE, or 192.168.1.254. A default
    // route needs both destination and mask zero. A zero gateway means on-link and gives the
    // error, without falling back to tun0's route. The line cut short ends before the mask column.
    const std::vector<GatewayCase> cases = {
        {"plain", route_heading + route_line("eth0", "00000000", "0101A8C0", "00000000"), "192.168.1.1"},
        {"another interface's default route first",
         route_heading + route_line("tun0", "00000000", "0100080A", "00000000") + route_line("eth0", "00000000", "FE01A8C0", "00000000"),
         "192.168.1.254"},
        {"on-link here, a real gateway only elsewhere",
         route_heading + route_line("eth0", "00000000", "00000000", "00000000") + route_line("tun0", "00000000", "0100080A", "00000000"),
         "No local IPv4 gateway found."},
        {"the first of two default routes wins",
         route_heading + route_line("eth0", "00000000", "0101A8C0", "00000000") + route_line("eth0", "00000000", "0201A8C0", "00000000"),
         "192.168.1.1"},
        {"a carrier-grade gateway is returned as found", route_heading + route_line("eth0", "00000000", "01004064", "00000000"),
         "100.64.0.1"},
        {"a subnet route is no default route", route_heading + route_line("eth0", "0001A8C0", "0101A8C0", "00FFFFFF"),
         "No local IPv4 gateway found."},
        {"a default destination with a mask is none", route_heading + route_line("eth0", "00000000", "0101A8C0", "00FFFFFF"),
         "No local IPv4 gateway found."},
        {"a line cut short is skipped", route_heading + "eth0\t00000000\t0101A8C0\n" + route_line("eth0", "00000000", "0201A8C0", "00000000"),
         "192.168.1.2"},
        {"Windows line endings", "Iface\tDestination\r\neth0\t00000000\t0101A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\r\n", "192.168.1.1"},
        {"an unknown interface", route_heading + route_line("wlan0", "00000000", "0101A8C0", "00000000"), "No local IPv4 gateway found."},
        {"a garbled gateway", route_heading + route_line("eth0", "00000000", "0101A8CZ", "00000000"), "No local IPv4 gateway found."},
        {"empty", "", "No local IPv4 gateway found."},
    };
    for (const auto& c : cases) {
        const auto found = find_default_gateway(c.table, make_address_v4("192.168.1.20"), two_interfaces);
        // Success and failure are folded into one string, so a table row needs only one expected
        // value.
        EXPECT_EQ(found ? found->to_string() : found.error(), c.expected) << c.name;
    }
}

class GatewayDetectionFile : public test::TempDirTest {};

TEST_F(GatewayDetectionFile, ReadsTheTableAndRefusesWhatItCannotRead) {
    // A file that cannot be opened has its own error, apart from a table that was read but holds
    // no gateway.
    EXPECT_EQ(detect_default_gateway(make_address_v4("192.168.1.20"), temp / "missing").error(), "Gateway detection unavailable.");

    const auto oversized = temp / "oversized";
    // The padding alone reaches the limit, so the heading's length pushes the file over it.
    std::ofstream(oversized) << route_heading << std::string(max_route_table_bytes, ' ');
    EXPECT_EQ(detect_default_gateway(make_address_v4("192.168.1.20"), oversized).error(), "Invalid routing table.");

    // The machine's own loopback address is on "lo": a default route there is found.
    const auto table = temp / "route";
    // No interface list is passed this time, so "lo" has to be found among the machine's real
    // interfaces.
    std::ofstream(table) << route_heading << route_line("lo", "00000000", "0101A8C0", "00000000");
    const auto found = detect_default_gateway(make_address_v4("127.0.0.1"), table);
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->to_string(), "192.168.1.1");
}

}  // namespace
}  // namespace ruvo::hosting::network
