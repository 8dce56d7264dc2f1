/*
 * Serves scripted WebSocket replies over TLS on loopback, using blocking calls. One thread accepts
 * connections and starts another for each, which sends the hello, checks the login and then
 * answers requests one by one. Tests change the scripts and read the records from their own
 * thread, so this state is shared under one mutex. Handlers and socket calls run outside that
 * mutex, which keeps a slow client or a handler that calls back into the service from blocking the
 * rest.
 */
#include "support/fake_address_service.hpp"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "support/fake_minecraft_services.hpp"
#include "support/test_ca.hpp"

namespace ruvo::test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Json = FakeAddressService::Json;
using Socket = websocket::stream<asio::ssl::stream<tcp::socket>>;

}  // namespace

namespace fake_address_detail {

// The script for one operation. Queued handlers are used up first, then the default answers. A
// hold passes through two flags: hold_next is armed by the test, and holding is set once a request
// has arrived and is waiting.
struct Lane {
    FakeAddressService::Handler default_answer;
    std::deque<FakeAddressService::Handler> scripted;
    bool hold_next = false;
    bool holding = false;
};

}  // namespace fake_address_detail

// Each thread owns a share of this object, so it outlives whatever thread still uses it.
struct FakeAddressService::Impl : std::enable_shared_from_this<Impl> {
    const FakeMinecraftServices* services = nullptr;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::ssl::context tls{asio::ssl::context::tls_server};
    std::uint16_t port = 0;

    mutable std::mutex mutex;
    std::condition_variable changed;
    bool stopping = false;
    std::string owner_id;
    std::string hello = R"({"ok":true,"data":{"protocol":1}})";
    std::optional<std::string> ping_payload;
    std::function<bool(const Json&)> join_check;
    // Map nodes stay in place when other operations are added, so a lane reference remains valid
    // while a held request waits without the lock.
    std::map<std::string, fake_address_detail::Lane> lanes;
    int connection_count = 0;
    int login_count = 0;
    std::vector<Json> received;
    std::vector<std::string> pong_payloads;
    std::vector<std::shared_ptr<Socket>> open;
    std::vector<std::thread> threads;
    std::thread acceptor_thread;

    void accept_loop() {
        for (;;) {
            tcp::socket socket(io);
            beast::error_code ec;
            acceptor.accept(socket, ec);
            // Taken only after accept returns, so that waiting for a client does not block the
            // tests. The stop flag is read first because shutdown wakes accept with an error,
            // which would otherwise just be retried.
            std::lock_guard lock(mutex);
            if (stopping) return;
            if (ec) continue;
            auto ws = std::make_shared<Socket>(std::move(socket), tls);
            open.push_back(ws);
            ++connection_count;
            threads.emplace_back([self = shared_from_this(), ws] { self->serve(*ws); });
        }
    }

    void send(Socket& ws, const std::string& text) {
        ws.text(true);
        ws.write(asio::buffer(text));
    }

    // Text that is not JSON gives nullopt, while a lost connection makes the read throw, which
    // ends serve through its catch.
    std::optional<Json> read_json(Socket& ws) {
        beast::flat_buffer buffer;
        ws.read(buffer);
        auto parsed = Json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
        if (parsed.is_discarded()) return std::nullopt;
        return parsed;
    }

    bool login(Socket& ws) {
        const auto message = read_json(ws);
        std::string owner;
        std::function<bool(const Json&)> check;
        {
            // Both are copied so that the check runs without the lock and may itself call the
            // service.
            std::lock_guard lock(mutex);
            owner = owner_id;
            check = join_check;
        }
        // A malformed login is refused before any check is consulted. Once a custom check is set,
        // it replaces the question to the services fake.
        const bool well_formed = message && message->is_object() && message->contains("server_id") &&
                                 (*message)["server_id"].is_string() && message->contains("username");
        const bool joined = well_formed && (check ? check(*message)
                                                  : services->saw_join((*message)["server_id"].get<std::string>()));
        if (!joined) {
            send(ws, FakeAddressService::error("authentication-failed"));
            return false;
        }
        {
            std::lock_guard lock(mutex);
            // Counted before the answer goes out, so a client that has seen its login accepted
            // also finds it in the count.
            ++login_count;
        }
        send(ws, FakeAddressService::ok({{"owner_uuid", owner}}));
        return true;
    }

    FakeAddressService::Handler next_handler(const std::string& op) {
        std::unique_lock lock(mutex);
        auto& lane = lanes[op];
        // Reading the flag clears it, so one hold catches one request and later ones pass.
        if (std::exchange(lane.hold_next, false)) {
            lane.holding = true;
            changed.notify_all();
            // Also wakes on stopping, or a request still held at the end would keep the destructor
            // waiting for its thread. The handler is picked after the wait, so a reply pushed
            // during the hold can still answer this request.
            changed.wait(lock, [&] { return !lane.holding || stopping; });
        }
        if (!lane.scripted.empty()) {
            auto handler = std::move(lane.scripted.front());
            lane.scripted.pop_front();
            return handler;
        }
        return lane.default_answer;
    }

    void serve(Socket& ws) {
        try {
            ws.next_layer().handshake(asio::ssl::stream_base::server);
            // Beast calls this from inside a read on this same thread, so a pong is recorded only
            // while the loop is reading. No read happens with the mutex held, so locking here
            // cannot deadlock.
            ws.control_callback([this](websocket::frame_type kind, beast::string_view payload) {
                if (kind != websocket::frame_type::pong) return;
                std::lock_guard lock(mutex);
                pong_payloads.emplace_back(payload);
            });
            ws.accept();
            std::string first;
            {
                std::lock_guard lock(mutex);
                first = hello;
            }
            send(ws, first);
            if (!login(ws)) return;
            for (;;) {
                auto request = read_json(ws);
                if (!request) return;
                {
                    std::lock_guard lock(mutex);
                    // Recorded before any hold, so a test can inspect a request that is still
                    // waiting. Logins are not recorded here.
                    received.push_back(*request);
                }
                // A request that is not an object, or whose op is not a string, makes value throw
                // and ends this connection's loop. An operation without a script yields an empty
                // handler and the "unavailable" error.
                auto handler = next_handler(request->value("op", ""));
                const std::string reply = handler ? handler(*request) : FakeAddressService::error("unavailable");
                if (reply.empty()) return;
                std::optional<std::string> ping;
                {
                    std::lock_guard lock(mutex);
                    // Taken once, by whichever connection reaches its next reply first.
                    ping = std::exchange(ping_payload, std::nullopt);
                }
                if (ping) ws.ping(websocket::ping_data(*ping));
                send(ws, reply);
            }
        } catch (const std::exception&) {
            // The client went away or the test closed the connection.
        }
    }
};

FakeAddressService::FakeAddressService(const FakeMinecraftServices& services, std::string owner_id)
    : impl_(std::make_shared<Impl>()) {
    // Kept as a plain pointer, so the services fake must outlive this object.
    impl_->services = &services;
    impl_->owner_id = std::move(owner_id);
    const auto certificate = TestCa::shared().issue({std::string(fake_address_host)});
    impl_->tls.use_certificate_chain(asio::buffer(certificate.certificate_pem));
    impl_->tls.use_private_key(asio::buffer(certificate.private_key_pem), asio::ssl::context::pem);
    impl_->acceptor.open(tcp::v4());
    // Port 0 lets the system choose a free port, which can be read back only after the bind.
    impl_->acceptor.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    impl_->acceptor.listen();
    impl_->port = impl_->acceptor.local_endpoint().port();
    // Started last, because the thread uses the acceptor, the certificate and the scripts without
    // further setup.
    impl_->acceptor_thread = std::thread([impl = impl_] { impl->accept_loop(); });
}

// The order matters: the flag is set before anything is woken, and the acceptor thread is joined
// before connections are closed, so no new socket or thread can appear afterwards.
FakeAddressService::~FakeAddressService() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->changed.notify_all();
    ::shutdown(impl_->acceptor.native_handle(), SHUT_RDWR);
    impl_->acceptor_thread.join();
    close_connections();
    std::vector<std::thread> finishing;
    {
        std::lock_guard lock(impl_->mutex);
        // Moved out so that the joins run without the mutex, which the finishing threads may still
        // need.
        finishing.swap(impl_->threads);
    }
    for (auto& thread : finishing) thread.join();
}

void FakeAddressService::apply_to(core::http::Endpoints& endpoints) const {
    endpoints.address_service = "wss://" + std::string(fake_address_host) + ":" + std::to_string(impl_->port);
    endpoints.host_map.emplace_back(fake_address_host);
    endpoints.extra_ca_file = TestCa::shared().certificate_file();
}

std::string FakeAddressService::ok(const Json& data) { return Json{{"ok", true}, {"data", data}}.dump(); }
std::string FakeAddressService::ok_without_data() { return R"({"ok":true})"; }
std::string FakeAddressService::error(std::string_view code) {
    return Json{{"ok", false}, {"error", code}}.dump();
}

// Replaces the default only; replies already pushed are still given first.
void FakeAddressService::on(std::string op, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->lanes[std::move(op)].default_answer = std::move(handler);
}

void FakeAddressService::push(std::string op, std::string reply) {
    push(std::move(op), [reply = std::move(reply)](const Json&) { return reply; });
}

void FakeAddressService::push(std::string op, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->lanes[std::move(op)].scripted.push_back(std::move(handler));
}

void FakeAddressService::set_hello(std::string text) {
    std::lock_guard lock(impl_->mutex);
    impl_->hello = std::move(text);
}

void FakeAddressService::set_login_owner(std::string owner_id) {
    std::lock_guard lock(impl_->mutex);
    impl_->owner_id = std::move(owner_id);
}

void FakeAddressService::set_join_check(std::function<bool(const Json&)> check) {
    std::lock_guard lock(impl_->mutex);
    impl_->join_check = std::move(check);
}

void FakeAddressService::ping_before_next_reply(std::string payload) {
    std::lock_guard lock(impl_->mutex);
    impl_->ping_payload = std::move(payload);
}

void FakeAddressService::hold(std::string op) {
    std::lock_guard lock(impl_->mutex);
    impl_->lanes[std::move(op)].hold_next = true;
}

bool FakeAddressService::wait_until_held(const std::string& op, std::chrono::milliseconds timeout) {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, timeout, [&] { return impl_->lanes[op].holding; });
}

// Frees only a request that is already waiting. Called before the request arrives, it leaves the
// hold armed, so wait for wait_until_held first.
void FakeAddressService::release(const std::string& op) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->lanes[op].holding = false;
    }
    impl_->changed.notify_all();
}

void FakeAddressService::close_connections() {
    std::vector<std::shared_ptr<Socket>> sockets;
    {
        std::lock_guard lock(impl_->mutex);
        sockets = impl_->open;
    }
    // Shutdown wakes a thread blocked in a read but leaves the descriptor valid for it, which
    // closing here would not.
    for (auto& ws : sockets) ::shutdown(beast::get_lowest_layer(*ws).native_handle(), SHUT_RDWR);
}

int FakeAddressService::connections() const {
    std::lock_guard lock(impl_->mutex);
    // Counts accepted TCP connections, including those that never finish the handshake or login.
    return impl_->connection_count;
}

int FakeAddressService::logins() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->login_count;
}

std::vector<FakeAddressService::Json> FakeAddressService::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received;
}

std::vector<std::string> FakeAddressService::pongs() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->pong_payloads;
}

}  // namespace ruvo::test
