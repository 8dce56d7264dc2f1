// The Java report for the settings screen, offline (the manifest fake answers 404), against fake
// Java installations in a test folder.

#include "versions/java/java_runtime_info.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "java_test_support.hpp"
#include "published_fixtures.hpp"
#include "support/fake_http_server.hpp"
#include "support/recording_app_handle.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::versions {
namespace {

namespace fs = std::filesystem;
using java_testing::confined_java_search;
using java_testing::fake_java_home;
using java_testing::run_on_runtime;

class JavaRuntimeInfoTest : public test::TempDirTest {
protected:
    JavaRuntimeInfoTest()
        : endpoints_([this](core::http::Endpoints& e) { e.mojang_meta = offline_meta_.origin(); }) {}

    // Blocks until the coroutine has finished on the runtime. The search sees only `temp / "jvm"`,
    // so fake homes must be written there before the call to count.
    JavaRuntimeInfo report(std::optional<std::string> version, settings::Settings settings = {}) {
        return run_on_runtime(java_runtime_info(app, std::move(version), std::move(settings),
                                               confined_java_search(temp / "jvm")));
    }

    test::FakeHttpServer offline_meta_;  // no routes: every manifest request is a 404
    // Must stay declared after the server: members are built in declaration order, and the
    // callback handed to this one reads `offline_meta_.origin()`. Destruction runs in reverse, so
    // this goes while the server still exists.
    test::ScopedEndpoints endpoints_;
    test::RecordingAppHandle app{temp / "appdata"};
};

TEST_F(JavaRuntimeInfoTest, OfflineTheStoredRecordDecidesTheRequiredJava) {
    // The app's data folder is `temp / "appdata"`, so this path is where the record of id 26.2 is
    // looked up, as `versions/<id>/<id>.json`.
    temp.write("appdata/versions/26.2/26.2.json", test::read_published_fixture("mojang/versions/26.2.json"));
    const auto java25 = fake_java_home(temp / "jvm", "temurin-25", "25.0.1");
    const auto info = report("26.2");
    EXPECT_EQ(info.required_java, 25u);
    EXPECT_EQ(info.target_major, 25u);
    EXPECT_EQ(info.launch_path, java25.string());
    EXPECT_EQ(info.launch_source, "system");
    EXPECT_EQ(info.launch_version, 25u);
    EXPECT_EQ(info.detected_path, java25.string());
}

TEST_F(JavaRuntimeInfoTest, WithoutAVersionTheSelectedOneOr121IsReported) {
    EXPECT_EQ(report(std::nullopt).required_java, 21u);
    settings::Settings settings;
    settings.selected_version = "1.16.5";
    // With no stored record and a manifest that answers 404, the major has to come from the id
    // alone: 1.16.5 gives 8.
    EXPECT_EQ(report(std::nullopt, settings).required_java, 8u);
}

TEST_F(JavaRuntimeInfoTest, SettingsShapeTheTargetAndTheLaunchFields) {
    fake_java_home(temp / "jvm", "temurin-21", "21.0.4");
    const auto java25 = fake_java_home(temp / "jvm", "temurin-25", "25.0.1");
    settings::Settings too_low;
    // 17 is below the 21 that 1.21.4 needs, so the target stays at 21 while the override is still
    // reported as set. The launch fields stay empty although a matching Java 21 is installed, and
    // the detected Java is the newest one, 25, whatever the target.
    too_low.java_major_version = 17;
    const auto low = report("1.21.4", too_low);
    EXPECT_EQ(low.target_major, 21u);
    EXPECT_EQ(low.settings_major_override, 17u);
    EXPECT_EQ(low.launch_path, std::nullopt);
    EXPECT_EQ(low.detected_path, java25.string());

    settings::Settings higher;
    higher.java_major_version = 25;
    EXPECT_EQ(report("1.21.4", higher).target_major, 25u);

    settings::Settings missing;
    // The file does not exist, so the launch fields are empty even with Java 21 and 25 installed:
    // a configured path is not replaced by a found one.
    missing.java_executable = " /nowhere/java ";
    const auto manual = report("1.21.4", missing);
    EXPECT_EQ(manual.settings_executable, " /nowhere/java ") << "as stored";
    EXPECT_EQ(manual.launch_path, std::nullopt);
    EXPECT_EQ(manual.launch_source, std::nullopt);
}

TEST_F(JavaRuntimeInfoTest, Only32BitJavasLeaveDetectedAndLaunchEmpty) {
    fake_java_home(temp / "jvm", "x86-21", "21.0.4", false);
    const auto info = report("1.21.4");
    // The exact text pins the key order and that empty fields are written as null instead of being
    // left out.
    EXPECT_EQ(serialize_java_runtime_info(info),
              R"({"detected_path":null,"detected_version":null,"settings_executable":null,)"
              R"("settings_major_override":null,"launch_path":null,"launch_version":null,"launch_source":null,)"
              R"("target_major":21,"required_java":21})");
}

}  // namespace
}  // namespace ruvo::versions
