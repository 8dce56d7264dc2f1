#pragma once
// Clips and pictures written by the system's ffmpeg at test time; the settings tests use them
// too.

#include <filesystem>
#include <string>
#include <vector>

namespace ruvo::test {

// Runs ffmpeg with these arguments (after -hide_banner -loglevel error -y), feeding `input` on
// stdin; fails the test when it does not succeed.
void run_ffmpeg(const std::vector<std::string>& args, const std::string& input = {});

// A clip from an ffmpeg filter graph source such as "color=c=red:s=64x64:d=2": lossless RGB in
// FFV1 without `extra`, else encoded as `extra` asks.
void make_clip(const std::filesystem::path& file, const std::string& source, const std::vector<std::string>& extra = {});

}  // namespace ruvo::test
