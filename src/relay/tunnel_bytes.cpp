/*
 * Wraps tunnel bytes as base64 in a small JSON payload, unwraps them again, and hands them between
 * threads through `ByteChannel`, a queue guarded by one mutex and one condition variable.
 * `take_inbound_event` decodes a payload and pushes it; a consumer takes the chunks in order.
 * Closing, cancelling and end marks set flags under the lock and wake all waiters, which then
 * decide by those flags.
 */
#include "relay/tunnel_bytes.hpp"

#include <openssl/evp.h>

#include <fmt/format.h>

#include "core/base64.hpp"
#include "core/json/json.hpp"

namespace ruvo::relay {
namespace {

struct TunnelBytesPayload {
    std::string bytes;
};

constexpr auto json_fields(json::For<TunnelBytesPayload>) {
    return json::record<TunnelBytesPayload>("TunnelBytesPayload", json::field("bytes", &TunnelBytesPayload::bytes))
        .object_only();
}

}  // namespace

std::string write_tunnel_bytes_payload(std::string_view bytes) {
    constexpr std::string_view head = R"({"bytes":")";
    constexpr std::string_view tail = R"("})";
    // Each started group of 3 bytes becomes 4 characters: 4 bytes give (4 + 2) / 3 * 4 = 8, and no
    // bytes give 0.
    const std::size_t encoded = (bytes.size() + 2) / 3 * 4;
    // Encoded in place: the payload of a 64 KiB read is one allocation and one pass.
    std::string out(head.size() + encoded + 1, '\0');
    head.copy(out.data(), head.size());
    EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + head.size()),
                    reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(head.size() + encoded);  // drops the encoder's NUL
    out.append(tail);
    return out;
}

Result<std::string> read_tunnel_bytes_payload(std::string_view payload_json) {
    // The compact form this side writes needs no JSON reader: the text between the quotes
    // cannot hold an escape when it is base64, and the decoder checks every character.
    constexpr std::string_view head = R"({"bytes":")";
    constexpr std::string_view tail = R"("})";
    // The size check stops head and tail from sharing a quote: `{"bytes":"}` matches both but has
    // 11 characters where 12 are needed, and the subtraction below would wrap.
    if (payload_json.starts_with(head) && payload_json.ends_with(tail) && payload_json.size() >= head.size() + tail.size()) {
        const auto text = payload_json.substr(head.size(), payload_json.size() - head.size() - tail.size());
        // A quote or backslash means further fields or an escape, which is left to the JSON
        // reader.
        if (text.find('"') == std::string_view::npos && text.find('\\') == std::string_view::npos) return core::decode_base64_explained(text);
    }
    auto payload = json::read_text<TunnelBytesPayload>(payload_json);
    if (!payload) return fail(payload.error());
    return core::decode_base64_explained(payload->bytes);
}

std::string write_proxy_reason_payload(std::string_view reason) {
    // The reasons are fixed words; none needs escaping.
    return fmt::format(R"({{"reason":"{}"}})", reason);
}

// False means the bytes were dropped, because receiving was closed or the channel shut.
bool ByteChannel::push(std::string bytes) {
    {
        std::lock_guard lock(mutex_);
        if (receiving_closed_ || shut_) return false;
        queue_.push_back(std::move(bytes));
    }
    changed_.notify_all();
    return true;
}

std::optional<std::string> ByteChannel::pop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return shut_ || !queue_.empty() || sending_closed_; });
    // Chunks queued before `close_sending` are still handed out: with two waiting, two pops
    // succeed and the third returns nothing. `shut` ends this at once. `cancel` is not looked at
    // here, only in `wait`.
    if (shut_ || queue_.empty()) return std::nullopt;
    auto bytes = std::move(queue_.front());
    queue_.pop_front();
    return bytes;
}

// Nothing can mean empty for now as well as ended; the result does not tell which.
std::optional<std::string> ByteChannel::try_pop() {
    std::lock_guard lock(mutex_);
    if (shut_ || queue_.empty()) return std::nullopt;
    auto bytes = std::move(queue_.front());
    queue_.pop_front();
    return bytes;
}

void ByteChannel::close_sending() {
    {
        std::lock_guard lock(mutex_);
        sending_closed_ = true;
    }
    changed_.notify_all();
}

// Queued chunks are discarded, and later pushes fail, which tells the producer that nobody reads
// any more.
void ByteChannel::close_receiving() {
    {
        std::lock_guard lock(mutex_);
        receiving_closed_ = true;
        queue_.clear();
    }
    changed_.notify_all();
}

void ByteChannel::shut() {
    {
        std::lock_guard lock(mutex_);
        shut_ = sending_closed_ = receiving_closed_ = true;
        queue_.clear();
    }
    changed_.notify_all();
}

void ByteChannel::cancel() {
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    changed_.notify_all();
}

void ByteChannel::mark_reader_ended() {
    {
        std::lock_guard lock(mutex_);
        reader_ended_ = true;
    }
    changed_.notify_all();
}

void ByteChannel::mark_writer_ended() {
    {
        std::lock_guard lock(mutex_);
        writer_ended_ = true;
    }
    changed_.notify_all();
}

// Reports why it woke and takes nothing from the queue. `bytes` and `pumps` choose which
// conditions count; with both false only `cancel` ends the wait. The flags stay set, so a repeated
// call returns at once.
ByteChannel::Wake ByteChannel::wait(bool bytes, bool pumps) {
    std::unique_lock lock(mutex_);
    Wake wake = Wake::cancelled;
    changed_.wait(lock, [&] {
        // The order of these tests is the priority: cancelling beats everything, and queued bytes
        // come before `closed`, so the queue is drained first. Each comma expression stores the
        // reason and yields true.
        if (cancelled_) return (wake = Wake::cancelled), true;
        if (bytes && !queue_.empty()) return (wake = Wake::bytes), true;
        if (bytes && sending_closed_) return (wake = Wake::closed), true;
        if (pumps && reader_ended_) return (wake = Wake::reader_ended), true;
        if (pumps && writer_ended_) return (wake = Wake::writer_ended), true;
        return false;
    });
    return wake;
}

void take_inbound_event(const ProxyInstance& instance, ByteChannel& channel, const std::string& payload_json) {
    auto bytes = read_tunnel_bytes_payload(payload_json);
    // A payload that cannot be read is logged and skipped; the channel stays open for the next
    // one.
    if (!bytes) {
        fmt::print(stderr, "{} Invalid {} payload: {}\n", instance.prefix, instance.inbound_event, bytes.error());
        return;
    }
    // An empty chunk is not queued, so it does not wake a consumer for nothing.
    if (bytes->empty()) return;
    if (!channel.push(std::move(*bytes))) {
        fmt::print(stderr, "{} write channel closed: channel closed\n", instance.prefix);
    }
}

}  // namespace ruvo::relay
