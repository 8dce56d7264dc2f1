#pragma once
// The lab with the address service's fake on the PC's loopback: the stored identity of the
// signed-in owner, "capabilities" answering that direct connections are ready, and the maker's
// service address and name server on the lab's internet.

#include <filesystem>
#include <fstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "address_fixture.hpp"
#include "lab_environment.hpp"

namespace ruvo::netlab {

// Whether the direct listener takes connections on the PC's address, port 25567.
inline bool direct_listener_open() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(25567);
    ::inet_pton(AF_INET, pc_address, &where.sin_addr);
    const bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) == 0;
    ::close(fd);
    return open;
}

class DirectReadyLab : public hosting::testing::AddressFixture {
protected:
    using Json = nlohmann::ordered_json;

    // A fixture that adds to it returns when this skipped or failed (IsSkipped, HasFatalFailure).
    void SetUp() override {
        RUVO_NEED_LAB();
        std::filesystem::create_directories(data_dir() / "hosting");
        std::ofstream(data_dir() / "hosting" / ("identity-" + hosting::testing::owner_a + "-local.json"))
            << R"({"version":1,"remote_id":")" + hosting::testing::remote_1 + R"("})";
        service.on("capabilities", [](const Json&) { return test::FakeAddressService::ok({{"direct_ready", true}, {"observed_public_ipv4", true}}); });
    }

    test::ScopedEndpoints lab_endpoints{[](core::http::Endpoints& e) {
        e.hosting_service_address = inet_address;
        e.hosting_name_server = name_server_address;
    }};
};

}  // namespace ruvo::netlab
