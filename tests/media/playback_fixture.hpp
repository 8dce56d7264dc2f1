#pragma once
// A launcher data folder with the system's ffmpeg, or with stand-ins for it that fail, hang or
// hold until the test lets them go, found first on a search path the test controls.

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "clip_fixtures.hpp"
#include "core/runtime_asio.hpp"
#include "desktop/video_tools.hpp"
#include "media/ffmpeg_runs.hpp"
#include "platform/known_folders.hpp"
#include "platform/process_output.hpp"
#include "support/recording_app_handle.hpp"
#include "support/temp_dir.hpp"
#include "support/wait_until.hpp"

namespace ruvo::media::playback_test {

namespace fs = std::filesystem;

inline void write_tool_script(const fs::path& file, const std::string& body) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(file, fs::perms::owner_all);
}

// What ffprobe says of a file: "{width}x{height} {codec} {pixel format}".
inline std::string probed_stream(const fs::path& file) {
    platform::Command command;
    command.program = "ffprobe";
    command.args = {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height,codec_name,pix_fmt",
                    "-of", "default=nw=1:nk=1", file.string()};
    auto run = platform::run_to_completion(std::move(command));
    if (!run || !run->status.is_success()) return "unreadable";
    std::vector<std::string> values;
    std::string line;
    for (std::istringstream in(run->out); std::getline(in, line);) values.push_back(line);
    if (values.size() != 4) return "unreadable";
    return values[1] + "x" + values[2] + " " + values[0] + " " + values[3];
}

// Runs an operation that waits as a task to its end, on the runtime's workers.
template <class T>
T awaited(boost::asio::awaitable<T> operation) {
    return boost::asio::co_spawn(core::runtime_executor(), std::move(operation), boost::asio::use_future).get();
}

class PlaybackTest : public test::TempDirTest {
protected:
    void SetUp() override {
        system_path_ = platform::env_text("PATH").value_or("/usr/bin:/bin");
        if (!desktop::find_video_tools(system_path_)) {
            GTEST_SKIP() << "ffmpeg is not installed on this system; these tests need Debian's ffmpeg and ffprobe "
                            "(scripts/install-deps installs them)";
        }
        search_path_ = system_path_;
    }
    void TearDown() override { EXPECT_TRUE(core::wait_for_runtime_idle(test::generous_deadline)); }

    // Tools found on the test's search path, asked again at every run as the system's are.
    std::unique_ptr<FfmpegTools> tools_with(FfmpegLimits limits) {
        return std::make_unique<FfmpegTools>(
            [this] {
                const std::lock_guard lock(path_mutex_);
                return desktop::find_video_tools(search_path_);
            },
            limits);
    }
    FfmpegTools& tools() {
        if (!tools_) tools_ = tools_with({});
        return *tools_;
    }
    PlaybackContext context() { return {app, temp.path(), tools()}; }

    // Puts a stand-in ffmpeg (and ffprobe, when given) in front of the system's.
    void put_first(const std::string& ffmpeg_body, const std::string& ffprobe_body = {}) {
        const fs::path folder = temp / "fake-tools";
        write_tool_script(folder / "ffmpeg", ffmpeg_body);
        if (!ffprobe_body.empty()) write_tool_script(folder / "ffprobe", ffprobe_body);
        const std::lock_guard lock(path_mutex_);
        search_path_ = folder.string() + ":" + system_path_;
    }
    void use_system_tools() {
        const std::lock_guard lock(path_mutex_);
        search_path_ = system_path_;
    }
    std::string system_tool(const char* name) const { return desktop::find_video_tools(system_path_)->ffmpeg.parent_path() / name; }

    // A stand-in that marks each start, waits for `released()` and then runs the real ffmpeg.
    std::string holding_ffmpeg() const {
        return "echo run >> '" + (temp / "runs.log").string() + "'\nwhile [ ! -e '" + (temp / "release").string() +
               "' ]; do sleep 0.01; done\nexec '" + system_tool("ffmpeg") + "' \"$@\"";
    }
    int runs() const {
        if (!fs::exists(temp / "runs.log")) return 0;
        const std::string log = test::TempDir::read(temp / "runs.log");
        return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
    }
    void release() const { temp.write("release", ""); }

    // A 1 s clip of testsrc2 at `size` in `relative`, H.264 in MP4 unless `extra` says otherwise.
    fs::path clip(const std::string& relative, const std::string& size,
                  std::vector<std::string> extra = {"-c:v", "libx264", "-pix_fmt", "yuv420p"}) const {
        const fs::path file = temp / relative;
        fs::create_directories(file.parent_path());
        test::make_clip(file, "testsrc2=size=" + size + ":rate=10:d=1", extra);
        return file;
    }

    std::vector<test::RecordedEvent> events_named(std::string_view name) const {
        std::vector<test::RecordedEvent> found;
        for (auto& event : app.events()) {
            if (event.name == name) found.push_back(event);
        }
        return found;
    }

    test::RecordingAppHandle app;

private:
    std::mutex path_mutex_;
    std::string system_path_;
    std::string search_path_;
    std::unique_ptr<FfmpegTools> tools_;
};

}  // namespace ruvo::media::playback_test
