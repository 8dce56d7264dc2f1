#pragma once
// A certificate authority made at test time, and server certificates it signs, so that tests
// speak real TLS to local fakes. The CA's certificate is written to a PEM file that the client's
// extra-CA setting can trust.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ruvo::test {

struct ServerCertificate {
    std::string certificate_pem;
    std::string private_key_pem;
};

class TestCa {
public:
    TestCa();
    ~TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    // One CA for the whole test process, so that one trusted file covers every fake.
    static const TestCa& shared();

    // A certificate for the host names (DNS entries of its subject alternative name), always
    // also valid for the address 127.0.0.1.
    ServerCertificate issue(const std::vector<std::string>& hosts) const;

    const std::string& certificate_pem() const;
    const std::filesystem::path& certificate_file() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ruvo::test
