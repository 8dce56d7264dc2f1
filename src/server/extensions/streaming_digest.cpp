#include "server/extensions/streaming_digest.hpp"

namespace ruvo::server {

namespace {

constexpr std::size_t max_queued_bytes = 8 << 20;

}  // namespace

StreamingDigest::StreamingDigest(core::Digest digest) : digest_(std::move(digest)), worker_([this] { run(); }) {}

StreamingDigest::~StreamingDigest() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void StreamingDigest::update(std::string_view piece) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return queued_bytes_ < max_queued_bytes; });
    pieces_.emplace_back(piece);
    queued_bytes_ += piece.size();
    lock.unlock();
    changed_.notify_all();
}

std::string StreamingDigest::finish_hex() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
    return digest_.finish_hex();
}

void StreamingDigest::run() {
    for (;;) {
        std::string piece;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return !pieces_.empty() || closed_; });
            if (pieces_.empty()) return;
            piece = std::move(pieces_.front());
            pieces_.pop_front();
            queued_bytes_ -= piece.size();
        }
        changed_.notify_all();
        digest_.update(piece);
    }
}

}  // namespace ruvo::server
