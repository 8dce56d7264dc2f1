#pragma once
// A loopback relay for the tunnel's tests, written from the relay protocol: WebSocket (ws, or wss
// with a certificate of TestCa) on 127.0.0.1 at `url()`, and a TCP port of its own for players.
//
// The first text of every WebSocket must be, byte for byte, the register or data message the
// fake expects for its host and token; anything else is closed without "ready". A registered
// control connection is the one the fake asks for streams on. Every player that connects to
// `player_port()` gets a fresh 64-hex id, a "connect" on the control connection, and, once the
// agent's data connection names that id, its bytes piped both ways. Tests can also ask for a
// stream themselves (`request_stream`) and drive its data connection frame by frame, or have
// two data connections that name one id piped to each other (`pair_data`).
//
//     test::FakeRelay relay({.host = name, .token = token});
//     ... register an agent at relay.url() ...
//     ASSERT_TRUE(relay.wait_registered());
//     const auto link = relay.wait_data(relay.request_stream());

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/wait_until.hpp"

namespace ruvo::test {

class TestCa;

class FakeRelay {
public:
    // How the fake answers the first message of a connection of one kind.
    enum class Answer {
        ready,            // "ready"
        ping_then_ready,  // a ping, then "ready"
        connect,          // a "connect" in place of "ready"
        close,            // a close frame
        silence,          // nothing at all
        text,             // Options::answer_text, whatever it holds
    };

    struct Options {
        std::string host;
        std::string token;
        bool tls = false;
        // The certificate's names, when tls; always also valid for 127.0.0.1.
        std::vector<std::string> certificate_hosts{"localhost"};
        const TestCa* ca = nullptr;  // TestCa::shared() when none
        Answer register_answer = Answer::ready;
        Answer data_answer = Answer::ready;
        // False: the registered control connection is no longer read, so the agent's pings get
        // no pong.
        bool answer_pings = true;
        std::string answer_text;  // for Answer::text
        // False: a data connection the test drives is not read after its first message, so the
        // agent's sends stall once the socket's buffers are full.
        bool read_data = true;
    };

    // One data connection the test drives (from `request_stream`).
    class DataLink {
    public:
        virtual ~DataLink() = default;
        virtual void send_binary(std::string bytes) = 0;
        virtual void send_text(std::string text) = 0;
        virtual void send_ping() = 0;
        virtual void send_close() = 0;
        // The binary frames of the agent, each whole.
        virtual std::vector<std::string> frames() const = 0;
        virtual std::string received() const = 0;
        virtual bool wait_received(std::size_t bytes, std::chrono::milliseconds limit = generous_deadline) const = 0;
        // The agent's close frame came, or the connection ended.
        virtual bool got_close_frame() const = 0;
        virtual bool wait_ended(std::chrono::milliseconds limit = generous_deadline) const = 0;
    };

    explicit FakeRelay(Options options);
    ~FakeRelay();
    FakeRelay(const FakeRelay&) = delete;
    FakeRelay& operator=(const FakeRelay&) = delete;

    // ws://127.0.0.1:<port>/tunnel, or wss://<first certificate host>:<port>/tunnel.
    std::string url() const;
    std::uint16_t port() const;
    std::uint16_t player_port() const;

    // TCP connections accepted on the relay's port, and the first text of each WebSocket.
    std::size_t connections() const;
    std::vector<std::string> first_texts() const;
    bool wait_registered(std::chrono::milliseconds limit = generous_deadline) const;

    // The control connection, once registered.
    void send_control_text(std::string text);
    void send_control_ping();
    void close_control();
    std::size_t control_pings() const;
    // Pongs of the agent to send_control_ping.
    std::size_t control_pongs() const;
    bool wait_control_pings(std::size_t count, std::chrono::milliseconds limit = generous_deadline) const;
    bool control_got_close_frame() const;
    bool wait_control_ended(std::chrono::milliseconds limit = generous_deadline) const;

    // A "connect" with a fresh id on the control connection; its data connection becomes a
    // DataLink.
    std::string request_stream();
    std::shared_ptr<DataLink> wait_data(const std::string& id, std::chrono::milliseconds limit = generous_deadline) const;
    // Data connections seen so far, and the players still waiting for theirs.
    std::size_t data_connections() const;

    // The next two data connections naming `id` get "ready" and are piped to each other.
    void pair_data(const std::string& id);

    // Players in the order they connected: what each sent, and the binary frames the agent sent
    // for it.
    std::size_t players() const;
    std::string player_sent(std::size_t player) const;
    std::vector<std::size_t> player_frame_sizes(std::size_t player) const;

    // A fresh connection id, as the fake makes them.
    static std::string fresh_id();
    // The exact texts the fake expects.
    std::string register_text() const;
    std::string data_text(const std::string& id) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ruvo::test
