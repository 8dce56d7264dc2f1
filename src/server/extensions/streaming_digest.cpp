/*
 * Feeds a digest from a queue on one worker thread. update() adds blocks and waits while the queue
 * is full; finish_hex() closes the queue, joins the worker and only then reads the digest, which
 * needs no lock because one thread at a time uses it. One condition variable carries the signals
 * in both directions, hence notify_all.
 */
#include "server/extensions/streaming_digest.hpp"

namespace ruvo::server {

namespace {

constexpr std::size_t max_queued_bytes = 8 << 20;

}  // namespace

// The worker is the last member declared, so everything run() uses exists before the thread
// starts.
StreamingDigest::StreamingDigest(core::Digest digest) : digest_(std::move(digest)), worker_([this] { run(); }) {}

StreamingDigest::~StreamingDigest() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void StreamingDigest::update(std::shared_ptr<const std::string> block) {
    std::unique_lock lock(mutex_);
    // The limit is tested before the block is added, so the queue may pass it by one block: with 7
    // MiB waiting, a 4 MiB block still goes in. A block larger than the limit therefore cannot
    // wait forever.
    changed_.wait(lock, [&] { return queued_bytes_ < max_queued_bytes; });
    queued_bytes_ += block->size();
    blocks_.push_back(std::move(block));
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
        std::shared_ptr<const std::string> block;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return !blocks_.empty() || closed_; });
            // An empty queue after the wait means closed, so blocks queued before closing are
            // still digested.
            if (blocks_.empty()) return;
            block = std::move(blocks_.front());
            blocks_.pop_front();
            queued_bytes_ -= block->size();
        }
        changed_.notify_all();
        digest_.update(*block);
    }
}

}  // namespace ruvo::server
