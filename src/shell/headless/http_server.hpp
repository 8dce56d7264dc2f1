#pragma once
// A small HTTP/1.1 server on 127.0.0.1 at a free port: one thread per connection, a handler
// per request. A handler either answers or takes the connection over (event streams).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http.hpp>

#include "core/result.hpp"

namespace ruvo::shell::headless {

using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponse = boost::beast::http::response<boost::beast::http::string_body>;

// What the handler does with one request: answer it, or keep the socket (stream) and end the
// connection when it returns.
struct Reply {
    HttpResponse response;
    std::function<void(boost::asio::ip::tcp::socket&)> stream;
};

class HttpServer {
public:
    using Handler = std::function<Reply(const HttpRequest&)>;

    static Result<std::unique_ptr<HttpServer>> start(Handler handler);
    ~HttpServer();  // stop()

    // Stops accepting, shuts every connection down and joins the threads; once. Handlers still
    // running see stopping() meanwhile, so their owner calls this while it can still be reached.
    void stop();

    std::uint16_t port() const;
    // True once the server is stopping; streams end when they see it.
    bool stopping() const;

private:
    HttpServer() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

HttpResponse text_response(unsigned status, std::string_view content_type, std::string body);

}  // namespace ruvo::shell::headless
