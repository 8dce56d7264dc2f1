#pragma once
// The sharing fixture with the Minecraft services fake and the address service fake, and the
// test's own monotonic clock for the session's reuse window.

#include <atomic>
#include <chrono>
#include <memory>

#include <nlohmann/json.hpp>

#include "hosting/sharing/address_client.hpp"
#include "sharing_fixture.hpp"
#include "support/fake_address_service.hpp"
#include "support/fake_minecraft_services.hpp"
#include "support/runtime_task.hpp"

namespace ruvo::hosting::testing {

class AddressFixture : public SharingFixture {
public:
    using Json = nlohmann::ordered_json;

    // The clock is shared: a network check run may still ask it after the test has gone.
    AddressFixture() {
        addresses->now = [clock = clock] { return std::chrono::steady_clock::time_point(clock->load()); };
    }

    Result<Json> request(std::string op, std::string name = "", std::string account = owner_a) {
        return test::run_on_runtime(address_service_request(app, *addresses, std::move(account), std::move(op),
                                                            remote_1, std::move(name)));
    }
    std::string request_error(std::string op, std::string name = "") {
        auto answer = request(std::move(op), std::move(name));
        return answer ? "(answered " + answer->dump() + ")" : answer.error();
    }
    void advance(std::chrono::nanoseconds by) { clock->store(clock->load() + by); }
    bool session_cached() {
        auto held = addresses->lock.try_lock();
        return held.owns_lock() && addresses->session.has_value();
    }

    std::shared_ptr<std::atomic<std::chrono::nanoseconds>> clock =
        std::make_shared<std::atomic<std::chrono::nanoseconds>>(std::chrono::hours(1));
    test::FakeMinecraftServices services;
    test::FakeAddressService service{services, owner_a};
    test::ScopedEndpoints on_fakes{[this](core::http::Endpoints& e) {
        services.apply_to(e);
        service.apply_to(e);
    }};
};

}  // namespace ruvo::hosting::testing
