#pragma once
// What the page scenarios' homes hold: a signed-in account whose token lasts the run, and a small
// version catalogue as the maker's service publishes it.

#include <chrono>
#include <string>

#include "accounts/account_store.hpp"

namespace ruvo::test::page_fixtures {

inline constexpr const char* catalogue_json = R"({
  "latest": {"release": "1.20.1", "snapshot": "1.20.1"},
  "versions": [
    {"id": "1.20.1", "type": "release", "releaseTime": "2023-06-12T13:25:51+00:00"},
    {"id": "1.19.4", "type": "release", "releaseTime": "2023-03-14T12:56:18+00:00"}
  ]
})";

inline accounts::StoredAccount signed_in_for_a_day(std::string id, std::string name) {
    const auto in_a_day = std::chrono::duration_cast<std::chrono::seconds>(
                              (std::chrono::system_clock::now() + std::chrono::hours(24)).time_since_epoch())
                              .count();
    return {.id = std::move(id), .username = std::move(name), .msa_refresh_token = "msa-refresh",
            .mc_access_token = "mc-access", .mc_refresh_token = "", .expires_at = in_a_day};
}

}  // namespace ruvo::test::page_fixtures
