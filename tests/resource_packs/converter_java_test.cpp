/*
 * Checks the search for the Java that runs the converter, with small shell scripts playing Java. A
 * path from the settings comes first and ends the search even when it is wrong; after it come
 * JAVA_HOME, the runtime folder and a java on PATH, and an error if that cannot be started either.
 * The last test takes its sources from the app's settings and the environment, where the others
 * fill them in by hand.
 */
#include "resource_packs/converter_java.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/folders.hpp"
#include "settings/settings_file.hpp"
#include "support/recording_app_handle.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::resource_packs::converter_java_test {

namespace fs = std::filesystem;
using test::TempDir;

class ConverterJava : public ::testing::Test {
protected:
    // An executable script; `body` runs under /bin/sh.
    fs::path script(const std::string& relative, const std::string& body) const {
        const auto file = temp.write(relative, "#!/bin/sh\n" + body + "\n");
        // A newly written file has no execute permission, and without it the script could not be
        // started as a program.
        fs::permissions(file, fs::perms::owner_all);
        return file;
    }

    TempDir temp;
    // Points PATH at the temporary bin folder so that the machine's own Java does not answer. It
    // is declared after temp because it needs that path.
    test::ScopedEnv path{"PATH", (temp / "bin").c_str()};
};

TEST_F(ConverterJava, TheSourcesAreTriedInOrder) {
    const auto home_java = script("home/bin/java", "exit 0");
    const auto settings_java = script("chosen/java", "exit 0");
    const auto runtime_java = script("runtime/x/bin/java", "exit 0");
    // The runtime search finds bin/java one or two folders down, as in runtime/x and runtime2/x/y.
    // The three folders of runtime3/x/y/z are too many, so that case falls through to PATH.
    const auto deeper_java = script("runtime2/x/y/bin/java", "exit 0");
    script("runtime3/x/y/z/bin/java", "exit 0");
    script("bin/java", "exit 3");  // a java that exits with an error is still an answer
    fs::create_directories(temp / "empty-home");
    struct Case {
        const char* what;
        std::optional<std::string> settings;
        std::optional<std::string> java_home;
        fs::path runtime;
        // Holds a path or an error, so one comparison covers both outcomes.
        Result<std::string> expected;
    };
    const std::string not_there = "The Java path in Settings does not exist:\n";
    // Blanks around the settings path are trimmed, and a path of blanks alone counts as not set. A
    // path that is set but names no file is an error, quoted in its trimmed form, even where
    // JAVA_HOME would have had an answer.
    const Case cases[] = {
        {"settings blank", "  \t ", (temp / "home").string(), temp / "runtime", home_java.string()},
        {"settings with blanks around a file", " " + settings_java.string() + "\n", (temp / "home").string(),
         temp / "runtime", settings_java.string()},
        {"settings a folder", " " + (temp / "chosen").string(), (temp / "home").string(), temp / "runtime",
         fail(not_there + (temp / "chosen").string())},
        {"settings missing", (temp / "none").string(), std::nullopt, temp / "runtime",
         fail(not_there + (temp / "none").string())},
        // The working folder holds chosen/java, but a relative path is never looked up there.
        {"settings relative", "chosen/java", (temp / "home").string(), temp / "runtime",
         fail(not_there + "chosen/java")},
        {"JAVA_HOME without bin/java", std::nullopt, (temp / "empty-home").string(), temp / "runtime",
         runtime_java.string()},
        {"a runtime one level deeper", std::nullopt, std::nullopt, temp / "runtime2", deeper_java.string()},
        {"two levels deeper is too deep", std::nullopt, std::nullopt, temp / "runtime3", std::string("java")},
        {"no runtime folder", std::nullopt, std::nullopt, temp / "missing", std::string("java")},
    };
    // Without this move the relative path would fail merely because no such file was there, and
    // the case would prove nothing.
    const test::ScopedWorkingFolder in_temp(temp.path());
    for (const Case& c : cases) {
        ConverterJavaSources sources;
        sources.settings_java = c.settings;
        sources.java_home = c.java_home;
        sources.runtime_folder = c.runtime;
        EXPECT_EQ(search_converter_java(sources), c.expected) << c.what;
    }
}

TEST_F(ConverterJava, NothingOnTheSearchPathEndsTheSearch) {
    ConverterJavaSources sources;
    sources.runtime_folder = temp / "missing";
    // No bin/java was written in this test, so the probe cannot start at all, unlike the script
    // that starts and exits with 3.
    EXPECT_EQ(search_converter_java(sources), Result<std::string>(fail(std::string(no_converter_java_error))));
}

TEST_F(ConverterJava, AProbeThatHangsIsStoppedAtItsLimit) {
    script("bin/java", "exec sleep 60");
    ConverterJavaSources sources;
    sources.probe_limit = std::chrono::milliseconds(100);
    EXPECT_EQ(search_converter_java(sources), Result<std::string>(std::string("java")));
}

TEST_F(ConverterJava, TheLauncherSourcesComeFromSettingsAndTheAppDataFolder) {
    test::ScopedEnvSet env{{"APPDATA", temp.path().c_str()}, {"XDG_DATA_HOME", nullptr},
                           {"JAVA_HOME", (temp / "jdk").c_str()}};
    test::RecordingAppHandle app(temp / "appdata");
    auto settings = settings::load_settings(app);
    settings.java_executable = (temp / "chosen-folder").string();
    // The choice has to reach the file, since the sources are read through the app and not from
    // this local copy.
    ASSERT_TRUE(settings::write_settings_file(app, settings));
    // The chosen path exists but is a folder, so the search ends with the Settings error and does
    // not go on to JAVA_HOME.
    fs::create_directories(temp / "chosen-folder");
    const auto sources = converter_java_sources(app);
    EXPECT_EQ(sources.settings_java, (temp / "chosen-folder").string());
    // The jdk folder is never created: the sources carry the path as it is and leave checking it
    // to the search.
    EXPECT_EQ(sources.java_home, (temp / "jdk").string());
    EXPECT_EQ(sources.runtime_folder, temp / "appdata" / "runtime");
    EXPECT_EQ(find_converter_java(app).error(),
              "The Java path in Settings does not exist:\n" + (temp / "chosen-folder").string());
}

}  // namespace ruvo::resource_packs::converter_java_test
