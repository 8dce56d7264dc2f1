#pragma once
// A stand-in for the official server jar, compiled with the machine's Java 17 once per build
// folder from the .java files in fake_server/ (Main-Class ruvo.fake.Bundler; -DbundlerMainClass
// picks another class of that folder, as the official jar does). Started in a server folder, it
//   - reads eula.txt (not "eula=true": the real refusal lines, exit 0) and server.properties
//     (server-ip, server-port, motd, max-players, level-name),
//   - prints the real start-up lines, binds server-ip:server-port and answers the status ping
//     there (motd, version, max players; a login gets a disconnect), then prints
//     `Done (1.234s)! For help, type "help"`,
//   - answers console lines on standard input ("say x" -> "[Server] x", "list", "help",
//     "gamerule", "time set", others "Unknown or incomplete command…") and exits 0 on "stop",
//   - reads "fake-server.properties" beside it for misbehaviours (FakeServerBehaviour).
//
//     if (!test::have_fake_server_jdk()) GTEST_SKIP() << "no Java 17 JDK";
//     test::lay_out_fake_server(home / "servers" / "local", {.port = port});

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo::test {

inline constexpr std::string_view fake_server_behaviour_file = "fake-server.properties";
inline constexpr std::string_view fake_server_ready_line = "Done (1.234s)! For help, type \"help\"";

bool have_fake_server_jdk();
std::filesystem::path fake_server_java();  // <Java 17>/bin/java

// The jar's path in the build folder, compiled on first use. Throws std::runtime_error with the
// compiler's output when javac fails.
const std::filesystem::path& fake_server_jar();
const std::string& fake_server_jar_sha1();  // lower-case hex

enum class ServerMisbehaviour {
    ignore_stop,        // "stop" does nothing
    exit_3,             // ends with exit code 3 on "stop"
    never_ready,        // no ready line
    long_line,          // the 5000-byte line "long line " + a…z repeated, before the ready line
    crlf,               // every line ends with CR LF
    invalid_utf8,       // the line "bad bytes: " FF FE E2 82 " end" before the ready line
    stderr_lines,       // "SLF4J: No SLF4J providers were found." on standard error at start,
                        // and "console read: <command>" there for each console line
    print_environment,  // "… env KEY=VALUE" for each variable, sorted, before the EULA check
};

struct FakeServerBehaviour {
    std::vector<ServerMisbehaviour> misbehaviours;
    // Printed, and the status answer's version name; empty: the setup's version.
    std::string version;
    // A file name in the server folder: the ready line waits until that file exists, so a test
    // can look at the server before it is ready.
    std::string ready_gate;
    std::uint64_t flood_lines = 0;  // "flood line N" lines right after the ready line
};

// Writes fake-server.properties in the folder (replacing it).
void write_fake_server_behaviour(const std::filesystem::path& server_dir, const FakeServerBehaviour& behaviour);

struct FakeServerSetup {
    std::uint16_t port = 25566;
    std::string name = "Test";
    std::string version = "1.20.1";
    std::uint16_t memory_mb = 1024;
    std::uint32_t java_major = 17;
    std::string motd = "RUVO Local Server";
    bool eula_accepted = true;
    // ruvo-owner-initialized.json, as an install writes it: a first start adds nobody.
    bool owner_initialized = true;
    FakeServerBehaviour behaviour;
};

// A server folder as the official install leaves it, with the fake's jar as server.jar: the jar,
// server.properties (the install's twelve lines, with the port and motd), eula.txt,
// ruvo-server.json (its jar_sha1 the fake's) and, by the setup, the owner marker and the
// behaviour file. Creates the folder.
void lay_out_fake_server(const std::filesystem::path& server_dir, const FakeServerSetup& setup = {});

}  // namespace ruvo::test
