/*
 * Builds the configuration on a separate thread while the caller does other work, then joins it
 * and turns the outcome into a shared context or a failure with its kind. The result crosses over
 * in a record on the caller's stack.
 */
#include "app/startup/context_thread.hpp"

#include <cstring>

#include <pthread.h>

#include "config/embedded_assets.hpp"

namespace ruvo::app {
namespace {

struct Job {
    Result<config::AppContext> result = fail("the context was not built");
};

void* build(void* raw) {
    auto* job = static_cast<Job*>(raw);
    job->result = config::build_app_context(config::embedded_asset_table());
    return nullptr;
}

}  // namespace

std::expected<std::shared_ptr<const config::AppContext>, ContextFailure> build_context_on_own_thread(
    const std::function<void()>& meanwhile) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, context_thread_stack);
    Job job;
    pthread_t thread;
    const int started = pthread_create(&thread, &attributes, build, &job);
    pthread_attr_destroy(&attributes);
    // pthread_create returns the error number instead of setting errno, so strerror takes it
    // directly.
    if (started != 0) return std::unexpected(ContextFailure{ContextFailure::Kind::thread_not_started, std::strerror(started)});
    if (meanwhile) meanwhile();
    // The builder writes into this frame's job, so the join comes before any read of it.
    pthread_join(thread, nullptr);
    if (!job.result) return std::unexpected(ContextFailure{ContextFailure::Kind::build_failed, job.result.error()});
    return std::make_shared<const config::AppContext>(std::move(*job.result));
}

}  // namespace ruvo::app
