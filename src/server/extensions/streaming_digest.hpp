#pragma once
// A digest fed on a thread of its own, so that hashing a download overlaps with receiving it.
// Blocks (shared, so several digests read one copy) wait in a bounded queue; the feeder waits
// when the hasher falls behind.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "core/digest.hpp"

namespace ruvo::server {

class StreamingDigest {
public:
    explicit StreamingDigest(core::Digest digest);
    ~StreamingDigest();
    StreamingDigest(const StreamingDigest&) = delete;
    StreamingDigest& operator=(const StreamingDigest&) = delete;

    void update(std::shared_ptr<const std::string> block);
    // Waits until every piece is digested; the object takes no piece after this.
    std::string finish_hex();

private:
    void run();

    core::Digest digest_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<const std::string>> blocks_;
    std::size_t queued_bytes_ = 0;
    bool closed_ = false;
    std::thread worker_;
};

}  // namespace ruvo::server
