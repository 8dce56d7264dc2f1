#pragma once
// What the HTTP server writes back on a connection: a response (a plain body at once where the
// socket takes it, a stream from a thread of its own) and the drain after a request whose body
// was not read. Private to core/http_server*.

#include <memory>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "core/http_server.hpp"

namespace ruvo::core::http_server::detail {

class LoopGate;

// Writes `response` (for HEAD its head alone); true when the connection may go on. A stream
// runs on a thread of its own and resumes the caller through `gate`.
boost::asio::awaitable<bool> write_answer(boost::asio::ip::tcp::socket& socket, const Request& request,
                                          Response response, bool keep_alive, std::shared_ptr<LoopGate> gate);

// Closes the sending side and reads and drops what the peer still sends, for a while and up to
// a limit, so that it reads the answer instead of a reset.
boost::asio::awaitable<void> drain_request(boost::asio::ip::tcp::socket& socket);

}  // namespace ruvo::core::http_server::detail
