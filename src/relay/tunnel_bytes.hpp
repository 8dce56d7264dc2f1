#pragma once
// The byte events between the LAN-world proxies and the front end: the two payloads, the queue
// an inbound event fills, and what each proxy instance calls its events and log lines.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::relay {

// {"bytes":"<padded base64>"}, compact.
std::string write_tunnel_bytes_payload(std::string_view bytes);
// The decoded bytes of one inbound event's payload, or the JSON reader's or decoder's text.
Result<std::string> read_tunnel_bytes_payload(std::string_view payload_json);
// {"reason":"<reason>"}.
std::string write_proxy_reason_payload(std::string_view reason);

struct ProxyInstance {
    std::string_view prefix;          // "[Host TCP Proxy]"
    std::string_view outbound_event;  // from the game's connection to the front end
    std::string_view inbound_event;   // from the front end to the game's connection
    std::string_view eof_line;
    bool logs_chunks = false;
};

inline constexpr ProxyInstance host_proxy_instance{"[Host TCP Proxy]", "minecraft-bytes-to-tunnel",
                                                   "tunnel-bytes-to-minecraft",
                                                   "[Host TCP Proxy] Minecraft TCP closed (EOF)", false};
inline constexpr ProxyInstance guest_proxy_instance{"[Guest TCP Proxy]", "guest-bytes-to-tunnel",
                                                    "tunnel-bytes-to-guest",
                                                    "[Guest TCP Proxy] Minecraft client TCP closed (EOF)", true};

// One connection's unbounded queue of byte lists, from the inbound listener to the writer pump,
// with the other ways its session can be woken: a cancel, the end of a pump. One lock and one
// condition for all, so the session waits for the first of them.
class ByteChannel {
public:
    // False once the receiving side has gone ("channel closed").
    bool push(std::string bytes);
    // The next list; nothing once the sending side is closed and the queue empty, or the
    // channel was shut.
    std::optional<std::string> pop();
    std::optional<std::string> try_pop();
    void close_sending();
    void close_receiving();
    // Ends everything at once: the session's end. Queued lists are dropped.
    void shut();

    void cancel();
    void mark_reader_ended();
    void mark_writer_ended();

    enum class Wake { cancelled, bytes, closed, reader_ended, writer_ended };
    // Waits for the first of: a cancel, a queued list (when `bytes` is set) or the end of the
    // sending side, and (when `pumps` is set) the end of either pump. A cancel wins a tie.
    Wake wait(bool bytes, bool pumps);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queue_;
    bool sending_closed_ = false;
    bool receiving_closed_ = false;
    bool shut_ = false;
    bool cancelled_ = false;
    bool reader_ended_ = false;
    bool writer_ended_ = false;
};

// The inbound event listener's body: checks the payload, queues its bytes.
void take_inbound_event(const ProxyInstance& instance, ByteChannel& channel, const std::string& payload_json);

}  // namespace ruvo::relay
