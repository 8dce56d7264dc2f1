#pragma once
// Repoints the process-wide endpoints record for one test and puts the earlier record back after.

#include <functional>

#include <nlohmann/json.hpp>

#include "core/http/endpoints.hpp"

namespace ruvo::test {

// Every service at a closed local port: a test that reaches one fails at once, never online.
inline void close_every_endpoint(core::http::Endpoints& record) {
#define RUVO_CLOSE_ENDPOINT(name, unused, kind) \
    record.name = core::http::EndpointKind::kind == core::http::EndpointKind::websocket ? "ws://127.0.0.1:9" : "https://127.0.0.1:9";
    RUVO_ENDPOINT_FIELDS(RUVO_CLOSE_ENDPOINT)
#undef RUVO_CLOSE_ENDPOINT
}

// The record as a RUVO_ENDPOINTS file holds it, for a child process: every base address, the
// extra CA, the host map and the hosting settings that are set.
inline nlohmann::json endpoints_json(const core::http::Endpoints& record) {
    nlohmann::json json;
#define RUVO_ENDPOINT_JSON(name, ...) json[#name] = record.name;
    RUVO_ENDPOINT_FIELDS(RUVO_ENDPOINT_JSON)
#undef RUVO_ENDPOINT_JSON
    json["extra_ca_file"] = record.extra_ca_file.string();
    json["host_map"] = record.host_map;
    if (!record.hosting_name_server.empty()) json["hosting_name_server"] = record.hosting_name_server;
    if (!record.hosting_service_address.empty()) json["hosting_service_address"] = record.hosting_service_address;
    return json;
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
