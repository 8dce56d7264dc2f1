/*
 * Collects bytes in pending_ until a line break or the size limit, then passes them on through
 * emit(). Chunks may be cut anywhere, and finish() must follow the last one or an unended line is
 * lost. The callback gets a view of pending_, which is cleared right after, so it must copy what
 * it keeps.
 */
#include "platform/line_splitter.hpp"

#include <algorithm>

namespace ruvo::platform {

void LineSplitter::feed(std::string_view chunk) {
    while (!chunk.empty()) {
        // At least 1, because a full pending_ is emitted before the next round; so each round
        // consumes something.
        const std::size_t room = max_line - pending_.size();
        const std::size_t end = chunk.substr(0, room).find('\n');
        if (end != std::string_view::npos) {
            pending_.append(chunk.substr(0, end));
            chunk.remove_prefix(end + 1);
            emit(true);
            continue;
        }
        const std::size_t taken = std::min(room, chunk.size());
        pending_.append(chunk.substr(0, taken));
        chunk.remove_prefix(taken);
        if (pending_.size() == max_line) emit(false);
    }
}

void LineSplitter::finish() {
    if (!pending_.empty()) emit(false);
}

void LineSplitter::emit(bool line_ended) {
    // A line break right after a cut ends the line that was already handed on.
    const bool nothing_new = line_ended && just_cut_ && pending_.empty();
    // Looked for in pending_ because "\r" and "\n" may arrive in different chunks.
    if (line_ended && !pending_.empty() && pending_.back() == '\r') pending_.pop_back();
    if (on_line_ && !nothing_new) on_line_(pending_);
    pending_.clear();
    just_cut_ = !line_ended;
}

}  // namespace ruvo::platform
