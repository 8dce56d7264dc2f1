#include "versions/files/download_threads.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

namespace ruvo::versions {

namespace download_threads_detail {

boost::asio::thread_pool& download_pool() {
    // Leaked on purpose: its threads may still be running when static objects are destroyed.
    static auto* pool = new boost::asio::thread_pool(download_thread_count);
    return *pool;
}

}  // namespace download_threads_detail

void post_to_download_thread(std::move_only_function<void()> job) {
    boost::asio::post(download_threads_detail::download_pool(), std::move(job));
}

}  // namespace ruvo::versions
