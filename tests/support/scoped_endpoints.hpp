#pragma once
// Repoints the process-wide endpoints record for one test and puts the earlier record back after.

#include <functional>

#include "core/http/endpoints.hpp"

namespace ruvo::test {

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
