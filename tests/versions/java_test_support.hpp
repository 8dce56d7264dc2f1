#pragma once
// Helpers for the natives and Java tests: fake `java` executables as shell scripts (real
// processes that print a chosen -version banner), a search confined to a test folder, a
// cancelled launch stop, and coroutines awaited from the test's thread.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <sys/stat.h>

#include <boost/asio/awaitable.hpp>

#include "core/runtime_asio.hpp"
#include "support/runtime_task.hpp"
#include "launch/basics/preparation_scope.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"
#include "versions/java/java_search.hpp"

namespace ruvo::versions::java_testing {

// The banner of a 64-bit JVM of this version text, as `java -version` prints it on stderr.
inline std::string jvm_banner(std::string_view version, bool is_64_bit = true) {
    return std::string("openjdk version \"") + std::string(version) + "\" 2024-01-16\n" +
           "OpenJDK Runtime Environment (build " + std::string(version) + ")\n" +
           (is_64_bit ? "OpenJDK 64-Bit Server VM (build, mixed mode)\n" : "OpenJDK Client VM (build, mixed mode)\n");
}

inline std::string shell_quoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

// An executable script at `file` that prints `banner` on stderr for any argument.
inline std::filesystem::path write_fake_java(const std::filesystem::path& file, std::string_view banner,
                                             std::string_view extra_shell = {}) {
    std::filesystem::create_directories(file.parent_path());
    const std::string script = "#!/bin/sh\n" + std::string(extra_shell) + "\nprintf '%s' " + shell_quoted(banner) +
                               " >&2\n";
    FILE* out = std::fopen(file.c_str(), "wb");
    std::fwrite(script.data(), 1, script.size(), out);
    std::fclose(out);
    ::chmod(file.c_str(), 0755);
    return file;
}

// A Java home `<root>/<name>/bin/java` answering as `version`.
inline std::filesystem::path fake_java_home(const std::filesystem::path& root, std::string_view name,
                                            std::string_view version, bool is_64_bit = true) {
    return write_fake_java(root / name / "bin" / "java", jvm_banner(version, is_64_bit));
}

// A search that sees only `vendor_folder` (and the game tree under `minecraft_dir`): no
// JAVA_HOME, no PATH.
inline JavaSearchOptions confined_java_search(const std::filesystem::path& vendor_folder,
                                              const std::filesystem::path& minecraft_dir = {}) {
    JavaSearchOptions search;
    search.vendor_folders = {vendor_folder};
    search.minecraft_dir = minecraft_dir;
    search.bare_java.clear();
    search.probe.time_limit = std::chrono::seconds(5);
    return search;
}

using test::run_on_runtime;
using test::start_on_runtime;

// A scope whose generation has been cancelled: its stop reports the cancel until the object
// goes, which lets the pending cancel command finish.
class CancelledJavaScope {
public:
    CancelledJavaScope() : scope_(launch::PreparationRegistration::enter(std::nullopt)) {
        cancel_ = start_on_runtime([]() -> boost::asio::awaitable<bool> {
            co_await launch::cancel_launch_preparation();
            co_return true;
        }());
        EXPECT_TRUE(test::wait_until([this] { return scope_->stop().cancelled(); }));
    }
    ~CancelledJavaScope() {
        scope_.reset();
        cancel_.wait();
    }
    const launch::LaunchStop& stop() const { return scope_->stop(); }

private:
    std::optional<launch::PreparationRegistration> scope_;
    std::future<bool> cancel_;
};

}  // namespace ruvo::versions::java_testing
