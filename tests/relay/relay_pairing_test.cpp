// FakeRelay's pairing of two data connections that name one id, as the LAN proxies' tests use
// it: two streams, each with a local server of its own, become one pipe.

#include <boost/asio/strand.hpp>
#include <gtest/gtest.h>

#include "core/await_on.hpp"
#include "relay/relay_fixture.hpp"

namespace ruvo::relay {
namespace {

using namespace test_fixture;
using ruvo::test::FakeRelay;

TEST(FakeRelayPairing, PipesTwoDataConnectionsOfOneIdToEachOther) {
    FakeRelay relay(relay_options());
    const std::string id = FakeRelay::fresh_id();
    relay.pair_data(id);
    std::promise<std::string> heard;
    LocalServer speaker([](tcp::socket& socket) {
        asio::write(socket, asio::buffer(std::string("over to you")));
        std::array<char, 16> rest{};
        boost::system::error_code error;
        while (!error) (void)socket.read_some(asio::buffer(rest), error);
    });
    LocalServer listener([&heard](tcp::socket& socket) {
        std::string got(11, '\0');
        asio::read(socket, asio::buffer(got));
        heard.set_value(got);
    });
    auto [stop, stopped] = core::make_stop_signal();
    std::vector<std::future<Result<void>>> streams;
    for (const std::uint16_t port : {speaker.port(), listener.port()}) {
        const auto strand = asio::make_strand(core::runtime_executor());
        streams.push_back(ruvo::test::start_on_runtime(core::await_on(strand, relay_stream_task(config_for(relay, port), id, stopped))));
    }
    auto got = heard.get_future();
    ASSERT_EQ(got.wait_for(ruvo::test::generous_deadline), std::future_status::ready);
    EXPECT_EQ(got.get(), "over to you");
    EXPECT_EQ(relay.data_connections(), 2u);
    stop.send(true);
    for (auto& stream : streams) EXPECT_EQ(relay_outcome(stream.get()), "ok");
}

}  // namespace
}  // namespace ruvo::relay
