#pragma once
// The interface mod's site as an HTTPS fake on the maker's host names, and the install command
// run through ruvo-call in a home of the test's own.

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/fake_http_server.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::mods::ruvoui_test {

inline constexpr std::string_view jar_path = "/ruvoui/ruvoui-2.0.jar";

std::string sha256_hex(std::string_view bytes);

// The bytes of one build of the mod: `size` bytes that differ per `seed`.
std::string jar_bytes(std::size_t size, char seed);

struct CallResult {
    int code = -1;
    nlohmann::json answer;            // the first line, parsed
    std::string answer_text;          // the first line as printed
    std::vector<std::string> logs;    // "mods:log" texts, in order
    std::vector<nlohmann::json> progress;  // "ruvoui:progress" payloads, in order
    std::string out;
};

class RuvoUiCallTest : public test::TempDirTest {
protected:
    test::FakeHttpServer site{{.https = true, .hosts = {"ruvo.test", "www.ruvo.test"}}};

    std::filesystem::path mods_folder() const { return temp / ".minecraft/cloud-mods/pack-1.21.1"; }
    std::filesystem::path cache_folder() const { return temp / "RUVO/ruvoui-cache/1.21.1"; }
    std::string url(std::string_view path = jar_path) const { return site.url(path); }

    // A request for `jar` under "ruvoui-2.0.jar" at `url()`.
    nlohmann::json spec_for(std::string_view jar, bool with_size = true) const;
    void serve(std::string jar);
    CallResult ensure(const nlohmann::json& spec);
    std::size_t requests_to(std::string_view path) const;

private:
    std::filesystem::path endpoints_file();
};

}  // namespace ruvo::mods::ruvoui_test
