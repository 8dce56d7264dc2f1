/*
 * Builds the fake server's jar from its Java sources and lays out server folders around it. The
 * jar is kept in the cache folder under a hash of the sources, and its path and SHA-1 are worked
 * out once per process, on first use. Laying out a folder copies that jar in and writes the same
 * jar's digest to ruvo-server.json, so the two agree. The behaviour file goes in last and can be
 * rewritten alone afterwards.
 */
#include "support/fake_server.hpp"

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "core/digest.hpp"
#include "support/made_once.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {
namespace fake_server_detail {

// The JDK is looked for here and nowhere else; `have_fake_server_jdk` tells a test whether to
// skip.
const std::filesystem::path jdk_home = "/usr/lib/jvm/java-17-openjdk-amd64";
const std::filesystem::path sources_dir = RUVO_FAKE_SERVER_SOURCES;

std::vector<std::filesystem::path> java_sources() {
    std::vector<std::filesystem::path> sources;
    for (const auto& entry : std::filesystem::directory_iterator(sources_dir))
        if (entry.path().extension() == ".java") sources.push_back(entry.path());
    // directory_iterator gives no fixed order. Unsorted, the same files could hash to another key
    // and miss the kept jar.
    std::sort(sources.begin(), sources.end());
    return sources;
}

// The cache key covers every source, so a class added to the folder makes a new jar.
std::size_t sources_hash(const std::vector<std::filesystem::path>& sources) {
    std::string all;
    // The NULs mark where a name ends and where a file ends, so text moved from one file to its
    // neighbour still changes the key.
    for (const auto& source : sources) all += source.filename().string() + '\0' + TempDir::read(source) + '\0';
    return std::hash<std::string>{}(all);
}

// Leaves server.jar as the one result in `folder`. `--release 8` holds the sources to Java 8's
// language and API although the compiler is newer; `-C classes .` puts the packages at the jar's
// root, where Java looks for them.
void compile(const std::vector<std::filesystem::path>& sources, const std::filesystem::path& folder) {
    const auto classes = folder / "classes";
    std::filesystem::create_directories(classes);
    std::vector<std::string> javac{(jdk_home / "bin" / "javac").string(), "--release", "8", "-nowarn", "-encoding",
                                   "UTF-8", "-d", classes.string()};
    for (const auto& source : sources) javac.push_back(source.string());
    run_tool_ok(javac);
    run_tool_ok({(jdk_home / "bin" / "jar").string(), "--create", "--file", (folder / "server.jar").string(),
                 "--main-class", "ruvo.fake.Bundler", "-C", classes.string(), "."});
    std::filesystem::remove_all(classes);
}

std::filesystem::path compile_or_reuse() {
    const auto sources = java_sources();
    const auto kept = std::filesystem::path(RUVO_FAKE_SERVER_CACHE) / std::to_string(sources_hash(sources));
    // `compile` writes to the staging folder it is handed, not to `kept`.
    return made_once(kept, [&](const std::filesystem::path& staging) { compile(sources, staging); }) / "server.jar";
}

std::string_view misbehaviour_name(ServerMisbehaviour misbehaviour) {
    switch (misbehaviour) {
        case ServerMisbehaviour::ignore_stop: return "ignore-stop";
        case ServerMisbehaviour::exit_3: return "exit-3";
        case ServerMisbehaviour::never_ready: return "never-ready";
        case ServerMisbehaviour::long_line: return "long-line";
        case ServerMisbehaviour::crlf: return "crlf";
        case ServerMisbehaviour::invalid_utf8: return "invalid-utf8";
        case ServerMisbehaviour::stderr_lines: return "stderr";
        case ServerMisbehaviour::print_environment: return "print-environment";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new misbehaviour lacks its name here.
    return "";
}

// A properties value of printable ASCII only, so java.util.Properties reads it as written.
std::string ascii_value(std::string_view value) {
    // A backslash starts an escape in a properties file, so `a\b` is written as `a\\b`. A line
    // break throws like any control character, which keeps a value from adding a key of its own.
    std::string escaped;
    for (const unsigned char c : value) {
        if (c == '\\') escaped += "\\\\";
        else if (c < 0x20 || c > 0x7e) throw std::invalid_argument("fake server values are printable ASCII");
        else escaped += static_cast<char>(c);
    }
    return escaped;
}

void write_file(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    stream << bytes;
    // A failed open leaves the stream failed too, so this one check covers opening, writing and
    // flushing.
    if (!stream.flush()) throw std::runtime_error("cannot write " + file.string());
}

std::string server_properties(const FakeServerSetup& setup) {
    return fmt::format(
        "# Managed by RUVO Local Hosting\nserver-ip=127.0.0.1\nserver-port={}\nonline-mode=true\n"
        "enable-rcon=false\nenable-query=false\nenable-jmx-monitoring=false\nmanagement-server-enabled=false\n"
        "max-players=8\nview-distance=8\nsimulation-distance=6\nmotd={}\n",
        setup.port, ascii_value(setup.motd));
}

// ordered_json keeps the keys in the order written here. The name is escaped as JSON, so unlike
// the motd it may hold non-ASCII text, as long as it is valid UTF-8. Asking for the digest
// compiles the jar if nothing has yet.
std::string server_config(const FakeServerSetup& setup) {
    nlohmann::ordered_json config{{"id", "s-0123456789abcdef"},
                                  {"name", setup.name},
                                  {"version", setup.version},
                                  {"memory_mb", setup.memory_mb},
                                  {"java_major", setup.java_major},
                                  {"jar_sha1", fake_server_jar_sha1()},
                                  {"port", setup.port},
                                  {"engine", "vanilla"},
                                  {"runtime", nullptr}};
    return config.dump(2);
}

}  // namespace fake_server_detail

bool have_fake_server_jdk() {
    return std::filesystem::exists(fake_server_detail::jdk_home / "bin" / "javac") &&
           std::filesystem::exists(fake_server_detail::jdk_home / "bin" / "jar");
}

std::filesystem::path fake_server_java() { return fake_server_detail::jdk_home / "bin" / "java"; }

const std::filesystem::path& fake_server_jar() {
    // If compiling throws, the static stays uninitialized and the next call tries again.
    static const std::filesystem::path jar = fake_server_detail::compile_or_reuse();
    return jar;
}

const std::string& fake_server_jar_sha1() {
    static const std::string sha1 = core::digest_hex(TempDir::read(fake_server_jar()), "sha1").value();
    return sha1;
}

void write_fake_server_behaviour(const std::filesystem::path& server_dir, const FakeServerBehaviour& behaviour) {
    std::vector<std::string> names;
    for (const auto misbehaviour : behaviour.misbehaviours)
        names.emplace_back(fake_server_detail::misbehaviour_name(misbehaviour));
    // With exit_3 and crlf the first line is `misbehaviour=exit-3,crlf`; with none it is
    // `misbehaviour=`. The 1.20.1 fallback serves direct callers, since `lay_out_fake_server`
    // fills in the setup's version first.
    fake_server_detail::write_file(
        server_dir / fake_server_behaviour_file,
        fmt::format("misbehaviour={}\nversion={}\nready_gate={}\nflood_lines={}\n", fmt::join(names, ","),
                    fake_server_detail::ascii_value(behaviour.version.empty() ? "1.20.1" : behaviour.version),
                    fake_server_detail::ascii_value(behaviour.ready_gate), behaviour.flood_lines));
}

void lay_out_fake_server(const std::filesystem::path& server_dir, const FakeServerSetup& setup) {
    using fake_server_detail::write_file;
    std::filesystem::create_directories(server_dir);
    // Without overwrite_existing, laying out the same folder twice would fail here.
    std::filesystem::copy_file(fake_server_jar(), server_dir / "server.jar",
                               std::filesystem::copy_options::overwrite_existing);
    write_file(server_dir / "server.properties", fake_server_detail::server_properties(setup));
    write_file(server_dir / "eula.txt", fmt::format("# Accepted explicitly in RUVO server setup\neula={}\n",
                                                    setup.eula_accepted ? "true" : "false"));
    write_file(server_dir / "ruvo-server.json", fake_server_detail::server_config(setup));
    if (setup.owner_initialized) write_file(server_dir / "ruvo-owner-initialized.json", "true");
    // A copy, because the setup is const and an empty version has to be filled from it before
    // writing.
    auto behaviour = setup.behaviour;
    if (behaviour.version.empty()) behaviour.version = setup.version;
    write_fake_server_behaviour(server_dir, behaviour);
}

}  // namespace ruvo::test
