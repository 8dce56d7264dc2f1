/*
 * Builds the fake converter jar with the JDK's own tools and gives tests its path, bytes and hash.
 * The first call to fake_converter_jar goes through load and compile_or_reuse, which runs compile
 * only when no jar for the current Java source is kept in the build folder. Later calls in the
 * same process return the same object.
 */
#include "support/resource_pack_converter/fake_converter.hpp"

#include <cstdint>
#include <fstream>
#include <functional>

#include "core/digest.hpp"
#include "support/made_once.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_fixtures.hpp"

namespace ruvo::test {

namespace fake_converter_detail {

const std::filesystem::path jdk_home = "/usr/lib/jvm/java-17-openjdk-amd64";
constexpr std::size_t padding_size = 120'000;

// Bytes that deflate cannot shrink, so the jar stays above the usable size.
std::string incompressible_padding() {
    std::string bytes(padding_size, '\0');
    // The fixed seed makes the padding the same in every build; the unsigned arithmetic wraps, and
    // the top eight bits of each state become one byte.
    std::uint32_t state = 0x9E3779B9U;
    for (char& byte : bytes) {
        state = state * 1664525U + 1013904223U;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::filesystem::path compile(const std::filesystem::path& folder) {
    const auto classes = folder / "classes";
    std::filesystem::create_directories(classes / "ruvo" / "test");
    run_tool_ok({(jdk_home / "bin" / "javac").string(), "-d", classes.string(), RUVO_FAKE_CONVERTER_SOURCE});
    // The temporary stream closes at the end of this statement, so the padding is fully on disk
    // before jar packs the folder.
    std::ofstream(classes / "padding.bin", std::ios::binary) << incompressible_padding();
    const auto jar = folder / "ResourcePackConverter.jar";
    run_tool_ok({(jdk_home / "bin" / "jar").string(), "--create", "--file", jar.string(), "--main-class",
                 "ruvo.test.FakeConverter", "-C", classes.string(), "."});
    return jar;
}

// Every test runs in a process of its own, so the jar is kept in the build folder under the
// source's hash.
std::filesystem::path compile_or_reuse() {
    const std::string source = TempDir::read(RUVO_FAKE_CONVERTER_SOURCE);
    // The key covers the Java source alone: changing padding_size or the tool arguments gives the
    // same folder name.
    const auto kept = std::filesystem::path(RUVO_FAKE_CONVERTER_CACHE) / std::to_string(std::hash<std::string>{}(source));
    return made_once(kept, [](const std::filesystem::path& staging) {
               compile(staging);
               std::filesystem::remove_all(staging / "classes");
           }) /
           "ResourcePackConverter.jar";
}

FakeConverterJar load() {
    FakeConverterJar fake;
    fake.jar = compile_or_reuse();
    fake.bytes = TempDir::read(fake.jar);
    fake.sha256 = core::digest_hex(fake.bytes, "sha256").value();
    return fake;
}

}  // namespace fake_converter_detail

const FakeConverterJar& fake_converter_jar() {
    // Initialised once even when threads race; if load throws, the next call tries again.
    static const FakeConverterJar jar = fake_converter_detail::load();
    return jar;
}

std::filesystem::path fake_converter_java() { return fake_converter_detail::jdk_home / "bin" / "java"; }

bool have_fake_converter_jdk() {
    // Looks for jar rather than java, since a plain runtime has java but not the build tools.
    return std::filesystem::exists(fake_converter_detail::jdk_home / "bin" / "jar");
}

}  // namespace ruvo::test
