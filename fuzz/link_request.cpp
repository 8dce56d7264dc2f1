// The in-game link's receiver as the mod (or anything else on this machine) reaches it: the
// bytes go over a real loopback connection to the receiver with its whole route table and
// layers, so that the request line, the headers, the query strings and every route's body are
// read as in use. "{port}" in the input stands for the receiver's port, which the Host check
// asks for. Whatever comes back is HTTP, never a server error, and the receiver still answers.

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/app_handle.hpp"
#include "core/http_server.hpp"
#include "fuzz_support.hpp"
#include "social/lan_ipc.hpp"

namespace http_server = ruvo::core::http_server;
using ruvo::fuzz::require;

namespace {

// Events and windows go nowhere; the receiver needs only someone to tell.
class QuietApp final : public ruvo::core::AppHandle {
public:
    ruvo::Result<void> emit(std::string_view, std::string) override { return {}; }
    std::shared_ptr<ruvo::core::WindowHandle> find_window(std::string_view) override { return nullptr; }
    ruvo::Result<std::shared_ptr<ruvo::core::WindowHandle>> open_web_window(ruvo::core::WebWindowSettings) override {
        return ruvo::fail("no windows");
    }
    void run_on_main_thread(std::function<void()> task) override { task(); }
    ruvo::Result<void> allow_asset_path(const std::filesystem::path&, bool) override { return {}; }
    void request_exit(int) override {}
    std::optional<std::filesystem::path> app_data_dir() const override { return ruvo::fuzz::scratch_folder() / "data"; }
};

// The receiver lives as long as the process, as it does in the launcher.
std::uint16_t receiver_port() {
    static const std::uint16_t port = [] {
        static QuietApp app;
        auto bound = http_server::Server::bind("127.0.0.1", 0);
        if (!bound) ruvo::fuzz::broken("the receiver binds", bound.error());
        // The receiver tells each request on standard output; libFuzzer speaks on standard error.
        (void)std::freopen("/dev/null", "w", stdout);
        static http_server::Server* const server = bound->release();
        // The Host check asks for the receiver's port as the environment names it.
        ::setenv("RUVO_IPC_PORT", std::to_string(server->local_port()).c_str(), 1);
        server->serve(ruvo::social::lan_ipc_router(app, {}));
        server->detach();
        return server->local_port();
    }();
    return port;
}

// One connection: the request sent whole, our side of it shut, everything read until the end.
std::string converse(std::uint16_t port, std::string_view request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) ruvo::fuzz::broken("a socket");
    const timeval limit{.tv_sec = 20, .tv_usec = 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // A connect cut short goes on by itself; it is waited for as a write.
    if (connected != 0 && errno == EINTR) {
        pollfd ready{.fd = fd, .events = POLLOUT, .revents = 0};
        while (::poll(&ready, 1, 20000) < 0 && errno == EINTR) {
        }
        int failure = 0;
        socklen_t length = sizeof failure;
        connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) == 0 && failure == 0 ? 0 : -1;
    }
    if (connected != 0) {
        ::close(fd);
        ruvo::fuzz::broken("the receiver takes a connection");
    }
    // libFuzzer's timer signal may cut a call short: such a call is made again.
    std::size_t sent = 0;
    while (sent < request.size()) {
        const auto wrote = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) break;  // the receiver may close on a broken request before reading it all
        sent += static_cast<std::size_t>(wrote);
    }
    ::shutdown(fd, SHUT_WR);
    std::string answer;
    char buffer[4096];
    for (;;) {
        const auto got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return answer;
}

std::string with_port(std::string_view input, std::uint16_t port) {
    std::string out(input);
    const std::string number = std::to_string(port);
    for (auto at = out.find("{port}"); at != std::string::npos; at = out.find("{port}", at + number.size())) {
        out.replace(at, 6, number);
    }
    return out;
}

// Every answer's status line, in order; answers follow one another on a kept connection.
void check_answers(std::string_view answers) {
    while (!answers.empty()) {
        require(answers.starts_with("HTTP/1.1 ") && answers.size() >= 12, "an answer is HTTP",
                answers.substr(0, 80));
        require(answers[9] != '5', "no request is a server error", answers.substr(0, 80));
        const auto next = answers.find("\r\nHTTP/1.1 ", 9);
        if (next == std::string_view::npos) break;
        answers.remove_prefix(next + 2);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint16_t port = receiver_port();
    const auto answers = converse(port, with_port(ruvo::fuzz::as_text(data, size), port));
    check_answers(answers);
    const auto alive = converse(port, with_port("GET /presence-online HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\n\r\n", port));
    require(alive.starts_with("HTTP/1.1 200"), "the receiver still answers", alive.substr(0, 80));
    return 0;
}
