#pragma once
// Conversions as the front end runs them: ruvo-call in a home whose instances.json makes
// <temp>/game the active game directory, the fake converter jar in its tools folder with its
// digest configured, and the machine's JDK as JAVA_HOME. Packs are real zips and folders.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"
#include "tools/ruvo_call_child.hpp"

namespace ruvo::resource_packs::conversion_test {

// What one call printed: its answer and the progress events, each as parsed JSON.
struct ConversionCall {
    int code = -1;
    std::string answer;
    std::vector<std::string> events;  // the payloads of "resource-pack-progress", as sent
    nlohmann::json listing() const { return nlohmann::json::parse(answer); }
};

class ConversionCallTest : public test::TempDirTest {
protected:
    void SetUp() override;

    ConversionCall call(std::string_view command, const nlohmann::json& args) const;

    std::filesystem::path game() const { return temp / "game"; }
    std::filesystem::path packs() const { return game() / "resourcepacks"; }
    std::filesystem::path app_data() const { return temp / "RUVO"; }
    std::filesystem::path sandbox() const { return game() / ".ruvo" / "resource-pack-sandbox"; }
    // <store>/<fingerprint of the pack as it is now>
    std::filesystem::path store_of(std::string_view pack) const;

    // A folder pack declaring `format`, with fake-mode.txt holding `mode` when given.
    void folder_pack(std::string_view name, int format, std::string_view mode = {}) const;
    // A zip pack made by Info-ZIP, declaring `format`.
    void zip_pack(std::string_view name, int format, std::string_view mode = {}) const;

    // The fake jar at its place in app data, its digest in the endpoints file.
    void install_fake_jar();

    std::vector<std::pair<std::string, std::string>> env;
};

// {"message":…,"packName":…} as the batch sends it.
std::string progress(std::string_view pack, std::string_view message);

}  // namespace ruvo::resource_packs::conversion_test
