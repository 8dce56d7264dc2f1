#pragma once
// Repoints the process-wide endpoints record for one test and puts the earlier record back after.

#include <functional>

#include "core/http/endpoints.hpp"

namespace ruvo::test {

// Every service at a closed local port: a test that reaches one fails at once, never online.
inline void close_every_endpoint(core::http::Endpoints& record) {
#define RUVO_CLOSE_ENDPOINT(name, unused) record.name = "https://127.0.0.1:9";
    RUVO_ENDPOINT_FIELDS(RUVO_CLOSE_ENDPOINT)
#undef RUVO_CLOSE_ENDPOINT
}

class ScopedEndpoints {
public:
    explicit ScopedEndpoints(const std::function<void(core::http::Endpoints&)>& edit)
        : previous_(core::http::endpoints()) {
        auto changed = previous_;
        edit(changed);
        core::http::set_endpoints(std::move(changed));
    }
    ~ScopedEndpoints() { core::http::set_endpoints(previous_); }
    ScopedEndpoints(const ScopedEndpoints&) = delete;
    ScopedEndpoints& operator=(const ScopedEndpoints&) = delete;

private:
    core::http::Endpoints previous_;
};

}  // namespace ruvo::test
