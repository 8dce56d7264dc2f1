#include "server/process/output_lines.hpp"

#include <algorithm>

#include "core/text/utf8.hpp"

namespace ruvo::server {

void ServerOutputLines::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        if (line_.size() >= output_line_limit) {
            // A line feed right after a full line only ends that line.
            emit_line();
            if (bytes.front() == '\n') bytes.remove_prefix(1);
            continue;
        }
        const std::size_t room = output_line_limit - line_.size();
        const std::string_view window = bytes.substr(0, room);
        const std::size_t feed_at = window.find('\n');
        if (feed_at == std::string_view::npos) {
            line_.append(window);
            bytes.remove_prefix(window.size());
            continue;
        }
        line_.append(window.substr(0, feed_at));
        bytes.remove_prefix(feed_at + 1);
        emit_line();
    }
}

void ServerOutputLines::finish() {
    if (!line_.empty()) emit_line();
}

void ServerOutputLines::emit_line() {
    // Most output is ASCII, which needs no decoding: a flood is split at memory speed.
    const bool ascii = std::all_of(line_.begin(), line_.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
    std::string text = ascii ? std::move(line_) : core::decode_utf8_lossy(line_);
    line_.clear();
    const auto kept = text.find_last_not_of('\r');
    text.resize(kept == std::string::npos ? 0 : kept + 1);
    if (error_stream_) text.insert(0, "[stderr] ");
    emit_(std::move(text));
}

}  // namespace ruvo::server
