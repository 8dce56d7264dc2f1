#pragma once
// A stand-in for the resource-pack converter tool, compiled from FakeConverter.java with javac
// and packed with jar, padded past the size a real jar must have; built once per build folder.
// A file "fake-mode.txt" inside a pack picks what it does with that pack (first line), with a
// path on its second line where the mode needs one:
//   convert (or no file)  <pack>_converted/ with the pack's files and converted-by-fake.txt
//   fail                  2,000 characters on stdout ('a' + i % 26), then exit code 1
//   two-outputs           two folders ending in _converted
//   file-output           a plain file named x_converted, no folder
//   link-out PATH         converts into PATH and links <pack>_converted to it
//   hang [PATH]           writes its pid to PATH, then sleeps for ever
//   block PATH            writes PATH.started, waits until PATH exists, then converts

#include <filesystem>
#include <string>
#include <string_view>

namespace ruvo::test {

inline constexpr std::string_view fake_converter_mode_file = "fake-mode.txt";

struct FakeConverterJar {
    std::filesystem::path jar;  // in the build folder; copy it before changing anything
    std::string bytes;
    std::string sha256;         // lower-case hex
};

// Throws std::runtime_error with the tools' output when javac or jar fails.
const FakeConverterJar& fake_converter_jar();

// The JDK the fake is built with and run by in tests.
std::filesystem::path fake_converter_java();
bool have_fake_converter_jdk();

}  // namespace ruvo::test
