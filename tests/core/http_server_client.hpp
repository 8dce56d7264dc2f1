#pragma once
// A plain blocking client for the server tests: raw bytes out, answers read one at a time, so a
// test can see keep-alive, a close and exactly what went over the wire.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

namespace ruvo::test {

struct RawAnswer {
    int status = 0;
    std::string body;
    boost::beast::http::response<boost::beast::http::string_body> message;
    std::string header(std::string_view name) const {
        const auto found = message.find(boost::beast::string_view(name.data(), name.size()));
        return found == message.end() ? std::string() : std::string(found->value());
    }
    bool has(std::string_view name) const {
        return message.find(boost::beast::string_view(name.data(), name.size())) != message.end();
    }
};

class RawClient {
public:
    explicit RawClient(std::uint16_t port) : socket_(io_) {
        socket_.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    }

    void send(std::string_view bytes) {
        boost::system::error_code ignored;
        boost::asio::write(socket_, boost::asio::buffer(bytes.data(), bytes.size()), ignored);
    }

    // The next answer; nothing when the connection closed first. `head_request` for a HEAD.
    std::optional<RawAnswer> read(bool head_request = false) {
        boost::beast::http::response_parser<boost::beast::http::string_body> parser;
        parser.body_limit(64 * 1024 * 1024);
        parser.skip(head_request);
        boost::system::error_code error;
        boost::beast::http::read(socket_, buffer_, parser, error);
        if (error) return std::nullopt;
        RawAnswer answer;
        answer.message = parser.release();
        answer.status = static_cast<int>(answer.message.result_int());
        answer.body = answer.message.body();
        return answer;
    }

    std::optional<RawAnswer> exchange(std::string_view bytes, bool head_request = false) {
        send(bytes);
        return read(head_request);
    }

    // True when the server ended the connection (reads the end of the stream).
    bool closed_by_server() {
        char byte = 0;
        boost::system::error_code error;
        if (buffer_.size() > 0) return false;
        socket_.read_some(boost::asio::buffer(&byte, 1), error);
        return static_cast<bool>(error);
    }

private:
    boost::asio::io_context io_;
    boost::asio::ip::tcp::socket socket_;
    boost::beast::flat_buffer buffer_;
};

inline std::string get_request(std::string_view target, std::string_view method = "GET",
                               std::string_view extra_headers = "") {
    return std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
           std::string(extra_headers) + "\r\n";
}

inline std::string post_request(std::string_view target, std::string_view body,
                                std::string_view extra_headers = "Content-Type: application/json\r\n") {
    return "POST " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(extra_headers) +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

}  // namespace ruvo::test
