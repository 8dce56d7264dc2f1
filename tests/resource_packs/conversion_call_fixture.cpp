/*
 * Sets up a temporary home for conversion tests, runs one command in a child process and splits
 * its output into an answer and events. SetUp writes the instance list and the child's
 * environment, the pack helpers fill the pack folder, and call passes that environment on.
 * Installing the jar adds to the same environment, so it has to come before the call that needs
 * it. Store paths follow a pack's current contents, so they change when a test edits the pack.
 */
#include "conversion_call_fixture.hpp"

#include <sstream>

#include "resource_packs/pack_fingerprints.hpp"
#include "support/resource_pack_converter/fake_converter.hpp"

namespace ruvo::resource_packs::conversion_test {

namespace fs = std::filesystem;

namespace conversion_fixture_detail {

std::string fixture_mcmeta(int format) {
    return nlohmann::json{{"pack", {{"pack_format", format}, {"description", "test pack"}}}}.dump();
}

constexpr std::string_view progress_event_prefix = "event resource-pack-progress ";

}  // namespace conversion_fixture_detail

using namespace conversion_fixture_detail;

void ConversionCallTest::SetUp() {
    if (!test::have_fake_converter_jdk()) GTEST_SKIP() << "no JDK 17";
    const nlohmann::json instances = {{"active_id", "main"},
                                      {"instances", {{{"id", "main"}, {"name", "Main"}, {"path", game().string()}}}}};
    temp.write("RUVO/instances.json", instances.dump());
    fs::create_directories(packs());
    // Two steps up from the java program gives its home: <home>/bin/java becomes <home>. This
    // assignment replaces the whole list, and later additions are appended to it.
    env = {{"XDG_CONFIG_HOME", (temp / "config").string()},
           {"JAVA_HOME", test::fake_converter_java().parent_path().parent_path().string()}};
}

// Reads the first output line as the answer, whether it is a listing or an error text, and keeps
// the later lines that carry a progress event. Other lines are dropped.
ConversionCall ConversionCallTest::call(std::string_view command, const nlohmann::json& args) const {
    auto outcome = tools::call_child::run_ruvo_call(temp.path(), {std::string(command), args.dump()}, env);
    ConversionCall result{.code = outcome.code};
    std::istringstream lines(outcome.out);
    std::getline(lines, result.answer);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(progress_event_prefix)) result.events.push_back(line.substr(progress_event_prefix.size()));
    }
    return result;
}

fs::path ConversionCallTest::store_of(std::string_view pack) const {
    auto fingerprint = pack_fingerprint(packs() / pack);
    // A failed fingerprint marks the test as failed but does not stop it; the path then ends in
    // "none".
    EXPECT_TRUE(fingerprint) << fingerprint.error();
    return game() / ".ruvo" / "resource-pack-conversions" / fingerprint.value_or("none");
}

void ConversionCallTest::folder_pack(std::string_view name, int format, std::string_view mode) const {
    const std::string base = "game/resourcepacks/" + std::string(name);
    temp.write(base + "/pack.mcmeta", fixture_mcmeta(format));
    temp.write(base + "/assets/minecraft/textures/block/stone.png", "not really a png");
    if (!mode.empty()) temp.write(base + "/fake-mode.txt", mode);
}

void ConversionCallTest::zip_pack(std::string_view name, int format, std::string_view mode) const {
    test::FileList files{{"pack.mcmeta", fixture_mcmeta(format)}, {"assets/minecraft/lang/en_us.json", "{}"}};
    if (!mode.empty()) files.emplace_back("fake-mode.txt", std::string(mode));
    // The archive is built outside the pack folder under another name, so only the finished copy
    // appears among the packs. The copy throws if a pack of that name is already there.
    const fs::path made = test::info_zip(temp, "made-" + std::string(name), files);
    fs::copy_file(made, packs() / name);
}

// Tests that skip this call run with no jar in the tools folder, which is how they show that a job
// does not need one.
void ConversionCallTest::install_fake_jar() {
    const auto& fake = test::fake_converter_jar();
    fs::create_directories(app_data() / "tools");
    fs::copy_file(fake.jar, app_data() / "tools" / "ResourcePackConverter-2.2.6.jar");
    const nlohmann::json endpoints = {{"resource_pack_converter_url", "https://127.0.0.1:9/ResourcePackConverter.jar"},
                                      {"resource_pack_converter_sha256", fake.sha256}};
    temp.write("endpoints.json", endpoints.dump());
    env.emplace_back("RUVO_ENDPOINTS", (temp / "endpoints.json").string());
}

// nlohmann::json sorts object keys, so the text has a fixed order and can be compared with an
// event as a plain string.
std::string progress(std::string_view pack, std::string_view message) {
    return nlohmann::json{{"packName", pack}, {"message", message}}.dump();
}

}  // namespace ruvo::resource_packs::conversion_test
