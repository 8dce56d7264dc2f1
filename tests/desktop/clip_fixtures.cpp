/*
 * Builds test clips by running the system's ffmpeg to completion and turning a failed start or
 * exit into a test failure.
 */
#include "clip_fixtures.hpp"

#include <gtest/gtest.h>

#include "platform/process_output.hpp"

namespace ruvo::test {

void run_ffmpeg(const std::vector<std::string>& args, const std::string& input) {
    platform::Command command;
    command.program = "ffmpeg";
    command.args = {"-hide_banner", "-loglevel", "error", "-y"};
    command.args.insert(command.args.end(), args.begin(), args.end());
    auto run = platform::run_to_completion(std::move(command), {.input = input});
    // A failed assertion only leaves this function, so the caller carries on without its file.
    ASSERT_TRUE(run) << "ffmpeg could not start (scripts/install-deps installs it): " << run.error();
    ASSERT_TRUE(run->status.is_success()) << run->status.text() << ": " << run->err;
}

void make_clip(const std::filesystem::path& file, const std::string& source, const std::vector<std::string>& extra) {
    // RGB from the source on, so that no YUV step shifts the colours.
    std::vector<std::string> args{"-f", "lavfi", "-i", extra.empty() ? source + ",format=bgr0" : source};
    if (extra.empty()) {
        args.insert(args.end(), {"-c:v", "ffv1"});
    } else {
        args.insert(args.end(), extra.begin(), extra.end());
    }
    // The output file comes last because ffmpeg applies options to the file that follows them.
    args.push_back(file.string());
    run_ffmpeg(args);
}

}  // namespace ruvo::test
