// The lab as a fixture: sealed from the host, its stale copies swept, and its internet's name
// server compared with a stock one.

#include <cctype>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include "hosting/network/reachability_probe.hpp"
#include "lab_environment.hpp"
#include "lab_peers.hpp"
#include "support/runtime_task.hpp"
#include "support/wait_until.hpp"

namespace ruvo::netlab {
namespace {

namespace network = hosting::network;
using boost::asio::ip::make_address_v4;
using boost::asio::ip::udp;

const std::string shared_host = "friends.play.ruvohost.example";

// Interface names in the order ip lists them. The callers compare whole vectors, so an extra link
// fails a test just as a missing one does.
std::vector<std::string> links_of(Node node) {
    const auto listed = the_lab()->run_in(node, {"ip", "-o", "link", "show"});
    std::vector<std::string> names;
    std::istringstream lines(listed.output);
    for (std::string line; std::getline(lines, line);) {
        // Only the "N: name" lines: while other test processes add and delete their labs'
        // namespaces, ip may also say on standard error that a peer's namespace has no name.
        if (line.empty() || !std::isdigit(static_cast<unsigned char>(line.front()))) continue;
        // In "2: lan0@if3: <BROADCAST" the first ": " is at 1, so the name starts at 3; the next
        // ':' or '@' is at 7, which gives "lan0". The '@' matters because one end of a veth pair
        // is listed with its peer behind it.
        const auto start = line.find(": ") + 2;
        names.push_back(line.substr(start, line.find_first_of(":@", start) - start));
    }
    return names;
}

bool namespace_exists(const std::string& name) { return std::filesystem::exists(std::filesystem::path("/run/netns") / name); }

class Lab : public ::testing::Test {
protected:
    // The macro's ASSERT_TRUE and FAIL return from the function they stand in, so it belongs
    // directly in SetUp. Google Test then leaves out the body, which is why the tests dereference
    // the_lab() without a check.
    void SetUp() override { RUVO_NEED_LAB(); }
};

TEST_F(Lab, EveryLinkStaysInsideTheLab) {
    EXPECT_EQ(links_of(Node::pc), (std::vector<std::string>{"lo", "lan0"}));
    EXPECT_EQ(links_of(Node::router), (std::vector<std::string>{"lo", "lan0", "wan0"}));
    EXPECT_EQ(links_of(Node::inet), (std::vector<std::string>{"lo", "wan0"}));
    // The test process itself lives on the PC: its only way out is the router.
    const auto routes = run_command({"ip", "route", "show"});
    EXPECT_NE(routes.output.find("default via 10.77.0.1 dev lan0"), std::string::npos) << routes.output;
}

TEST_F(Lab, LabsOfDeadRunsAreSweptWithWhatRunsInsideThem) {
    // A child that exits at once and is reaped yields a process id that no longer belongs to a
    // running process, as the id of a dead test run would.
    const pid_t gone = ::fork();
    // _exit skips the exit handlers and stream flushing that the child inherited from the test
    // process.
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const auto stale = std::string(lab_prefix) + std::to_string(gone) + "-router";
    ASSERT_TRUE(run_command({"ip", "netns", "add", stale}).ok());
    // Sleeps for ten minutes, so that an early end points to the sweep and not to the command
    // finishing.
    LabProcess left_behind({"ip", "netns", "exec", stale, "sleep", "600"}, the_lab()->folder() / "stale.log");
    // Waits until the process is really inside the namespace; a sweep before that would prove
    // nothing about processes in it.
    ASSERT_TRUE(test::wait_until([&] { return !run_command({"ip", "netns", "pids", stale}).output.empty(); }));

    sweep_stale_labs();
    EXPECT_FALSE(namespace_exists(stale));
    // The process is a child of this test, so running() also reaps it; without that it would
    // linger as a zombie after being killed.
    EXPECT_TRUE(test::wait_until([&] { return !left_behind.running(); }));
    EXPECT_TRUE(namespace_exists(the_lab()->name(Node::pc))) << "the live lab was swept";
    // EXPECT failures do not end the test, so a namespace that the sweep missed is still removed
    // here.
    if (namespace_exists(stale)) (void)run_command({"ip", "netns", "delete", stale});
}

// One raw query and its reply, so that the test can show what a stock server sends.
std::vector<std::uint8_t> raw_dns_reply(const char* server) {
    const auto query = network::build_dns_query(shared_host, 0x4242).value();
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(53);
    ::inet_pton(AF_INET, server, &to.sin_addr);
    std::vector<std::uint8_t> reply(1024);
    pollfd watch{fd, POLLIN, 0};
    ssize_t got = -1;
    // Waits at most 200 ms. No reply gives an empty vector, which lets the caller ask again while
    // the server is still starting.
    if (::sendto(fd, query.data(), query.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) > 0 && ::poll(&watch, 1, 200) == 1) {
        got = ::recv(fd, reply.data(), reply.size(), 0);
    }
    ::close(fd);
    reply.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return reply;
}

TEST_F(Lab, ANameServerThatCompressesItsAnswerIsRefused) {
    const auto& lab = *the_lab();
    // --bind-interfaces binds the listed address instead of the wildcard, so port 53 stays free on
    // the internet's other addresses.
    LabProcess dnsmasq(lab.exec_in(Node::inet, {"dnsmasq", "--keep-in-foreground", "--no-resolv", "--no-hosts", "--bind-interfaces",
                                                "--listen-address=203.0.113.54", "--port=53", "--user=root",
                                                "--pid-file=" + (lab.folder() / "dnsmasq.pid").string(),
                                                "--auth-server=ns.play.ruvohost.example,203.0.113.54", "--auth-zone=play.ruvohost.example",
                                                "--host-record=" + shared_host + ",203.0.113.5", "--log-facility=-"}),
                       lab.folder() / "dnsmasq.log");
    std::vector<std::uint8_t> stock;
    // Keeps the last reply in stock. The wait also ends when dnsmasq exits, hence the separate
    // check for an empty reply below.
    ASSERT_TRUE(test::wait_until([&] { return !(stock = raw_dns_reply("203.0.113.54")).empty() || !dnsmasq.running(); }))
        << dnsmasq.log_text();
    ASSERT_FALSE(stock.empty()) << dnsmasq.log_text();
    // A DNS compression pointer: the two top bits of 0xc0 mark it, and the remaining 14 bits hold
    // offset 12, just past the fixed header, where the question's name begins.
    const std::vector<std::uint8_t> pointer_to_question{0xc0, 0x0c};
    EXPECT_NE(std::search(stock.begin(), stock.end(), pointer_to_question.begin(), pointer_to_question.end()), stock.end())
        << "dnsmasq no longer compresses its answer: this test shows nothing";

    const auto refused = test::run_on_runtime(network::direct_dns_check(shared_host, udp::endpoint(make_address_v4("203.0.113.54"), 53)));
    // The text after << is evaluated only when the assertion fails, so refused is dereferenced
    // only when it holds an address.
    ASSERT_FALSE(refused) << refused->to_string();
    EXPECT_EQ(refused.error(), "The direct DNS address could not be verified.");

    // Same host and same check against the lab's own name server: its acceptance shows that the
    // refusal above came from the reply and not from the name.
    const auto taken = test::run_on_runtime(network::direct_dns_check(shared_host, udp::endpoint(make_address_v4(name_server_address), 53)));
    ASSERT_TRUE(taken) << taken.error();
    EXPECT_EQ(taken->to_string(), router_wan_address);
}

}  // namespace
}  // namespace ruvo::netlab
