/*
 * Starts a headless Chromium on a throwaway profile and drives its page over the DevTools
 * websocket. The constructor works in a fixed order: spawn, read the port from the profile, ask
 * that port for the page's socket path, connect. From then on each command passes through send(),
 * which writes a numbered request and blocks until its answer arrives; wait_for() builds on this
 * by polling evaluate(). The connection and the id counter have no lock, so use one object from
 * one thread at a time.
 */
#include "chromium.hpp"

#include <fstream>
#include <stdexcept>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include "core/http/client.hpp"

namespace ruvo::test {

namespace asio = boost::asio;
namespace websocket = boost::beast::websocket;

// The context has to come before the socket, which is built on it and must be destroyed first. All
// calls on the socket are blocking, so the context is never run.
struct Chromium::Connection {
    asio::io_context io;
    websocket::stream<asio::ip::tcp::socket> socket{io};
};

namespace {

// The port Chromium chose, from the file it writes into the profile.
int devtools_port(const std::filesystem::path& profile) {
    // 600 tries 50 ms apart wait about 30 seconds. The file is opened anew each time, since it may
    // be missing or still empty.
    for (int attempt = 0; attempt < 600; ++attempt) {  // a loaded machine starts it slowly
        std::ifstream in(profile / "DevToolsActivePort");
        int port = 0;
        if (in >> port && port > 0) return port;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("chromium did not open its debugging port");
}

// Waits for the debugging port to answer and list a page; a failed request, another status or a
// list without a page leads to another try.
std::string page_socket_path(int port) {
    core::http::HttpClient http;
    for (int attempt = 0; attempt < 400; ++attempt) {
        auto list = http.get("http://127.0.0.1:" + std::to_string(port) + "/json/list");
        if (list && list->status == 200) {
            for (const auto& target : nlohmann::json::parse(list->body)) {
                if (target.value("type", "") != "page") continue;
                const auto url = target.value("webSocketDebuggerUrl", "");
                return url.substr(url.find('/', std::string_view("ws://").size()));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("chromium has no page to drive");
}

}  // namespace

Chromium::Chromium() {
    // Port 0 lets the browser pick a free port, so several can run side by side; devtools_port()
    // then reads the choice from the profile folder.
    platform::Command command{.program = "chromium",
                              .args = {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                                       "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                       "--user-data-dir=" + profile_.path().string(), "--remote-debugging-port=0",
                                       "about:blank"}};
    command.stdin_mode = platform::Stdio::null;
    command.stdout_mode = platform::Stdio::null;
    command.stderr_mode = platform::Stdio::null;
    command.placement = platform::JobPlacement::new_job;
    auto started = platform::spawn(command);
    if (!started) throw std::runtime_error("could not start chromium: " + started.error());
    browser_.emplace(std::move(*started));
    const int port = devtools_port(profile_.path());
    const auto path = page_socket_path(port);
    connection_ = std::make_unique<Connection>();
    asio::ip::tcp::resolver resolver(connection_->io);
    // The websocket handshake needs a connected TCP socket beneath it, so the lower layer is
    // connected first.
    asio::connect(connection_->socket.next_layer(), resolver.resolve("127.0.0.1", std::to_string(port)));
    connection_->socket.handshake("127.0.0.1:" + std::to_string(port), path);
    send("Page.enable", nlohmann::json::object());
}

Chromium::~Chromium() {
    if (connection_) {
        // The overload with an error code keeps a failed close from throwing out of the
        // destructor. The profile folder is the first member and so is removed last, after the
        // browser is gone.
        boost::system::error_code ignored;
        connection_->socket.close(websocket::close_code::normal, ignored);
    }
    browser_.reset();  // kills the browser's whole group
}

nlohmann::json Chromium::send(const std::string& method, nlohmann::json params) {
    const int id = next_id_++;
    const auto text = nlohmann::json{{"id", id}, {"method", method}, {"params", std::move(params)}}.dump();
    connection_->socket.write(asio::buffer(text));
    for (;;) {
        // A read appends to its buffer, so each message gets a fresh one.
        boost::beast::flat_buffer buffer;
        connection_->socket.read(buffer);
        auto message = nlohmann::json::parse(boost::beast::buffers_to_string(buffer.data()));
        // Events carry no id and read as 0, which matches no request because ids start at 1.
        if (message.value("id", 0) != id) continue;  // events and other answers
        if (message.contains("error")) throw std::runtime_error(method + ": " + message["error"].dump());
        return message["result"];
    }
}

// Returns once the browser has answered the command, not when the page has loaded; callers follow
// up with wait_for().
void Chromium::navigate(const std::string& url) { send("Page.navigate", {{"url", url}}); }

nlohmann::json Chromium::evaluate(const std::string& expression) {
    auto result = send("Runtime.evaluate", {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}});
    // Covers a script that throws as well as a promise that rejects.
    if (result.contains("exceptionDetails")) throw std::runtime_error("page script failed: " + result["exceptionDetails"].dump());
    // An undefined result comes without a value field and becomes null.
    return result["result"].value("value", nlohmann::json());
}

nlohmann::json Chromium::wait_for(const std::string& expression, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    nlohmann::json value;
    while (std::chrono::steady_clock::now() < until) {
        try {
            value = evaluate(expression);
        } catch (const std::runtime_error&) {
            value = nullptr;  // the page is between documents
        }
        // Close to JavaScript's own rule: null, false, 0 and an empty text keep the wait going,
        // while an empty list or object ends it.
        const bool truthy = !value.is_null() && value != false && value != 0 && value != "";
        if (truthy) return value;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Running out of time is no error here; the caller gets the last value, possibly null, and has
    // to check it.
    return value;
}

}  // namespace ruvo::test
