#pragma once
// A tiny Java program that plays a server console, compiled with the machine's Java 17 once per
// build folder: it prints "ready", then reads its standard input line by line, answering each
// line with "got <line>"; on "stop" it prints "stopping" and exits 0, unless it was started with
// the argument "ignore-stop". It also exits 0 at the end of its input.

#include <filesystem>
#include <string>
#include <vector>

namespace ruvo::test {

// The folder holding StopListening.class; compiled on first use. Throws std::runtime_error with
// the compiler's output when javac fails.
const std::filesystem::path& stop_listening_classes();

// The command line that runs it: java -cp <classes> StopListening [ignore-stop].
std::vector<std::string> stop_listening_command(bool ignore_stop);

}  // namespace ruvo::test
