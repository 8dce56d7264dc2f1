// The byte events' payloads on 64 KiB chunks beside coreutils base64 on the same bytes, in the
// same run: the writer against `base64 -w0`, read_tunnel_bytes_payload against `base64 -d`.
// Usage: bench_tunnel_bytes [MiB]   (base64 on the PATH; 256 MiB by default)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "relay/tunnel_bytes.hpp"

namespace {

using Clock = std::chrono::steady_clock;
// Not a multiple of three: 65,536 = 3 × 21,845 + 1, so each chunk's base64 ends in a padded group.
constexpr std::size_t chunk = 64 * 1024;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The time includes starting the shell and the command. A failure is reported on stderr, but the
// elapsed time is still returned.
double timed_shell(const std::string& command) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
    return seconds_since(start);
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    // 16 chunks per MiB, so the default 256 MiB gives 4096.
    const std::size_t chunks = mib * 1024 * 1024 / chunk;
    // The fixed seed gives the same bytes on every run. The total is a multiple of 64 KiB, so the
    // 8-byte steps leave no tail unfilled.
    std::mt19937_64 random(7);
    std::string bytes(chunks * chunk, '\0');
    for (std::size_t i = 0; i + 8 <= bytes.size(); i += 8) {
        const auto value = random();
        std::memcpy(bytes.data() + i, &value, 8);
    }
    const auto folder = std::filesystem::temp_directory_path() / "ruvo-tunnel-bytes-bench";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "raw", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    // As the reader pump does: one payload at a time, sent and dropped.
    std::size_t written = 0;
    auto start = Clock::now();
    for (std::size_t i = 0; i < chunks; ++i) {
        written += ruvo::relay::write_tunnel_bytes_payload(std::string_view(bytes).substr(i * chunk, chunk)).size();
    }
    const double write = seconds_since(start);
    // A second, untimed pass keeps the payloads for the reader, so storing them does not count
    // against the writer.
    std::vector<std::string> payloads;
    payloads.reserve(chunks);
    for (std::size_t i = 0; i < chunks; ++i) {
        payloads.push_back(ruvo::relay::write_tunnel_bytes_payload(std::string_view(bytes).substr(i * chunk, chunk)));
    }
    // Per chunk: 21,845 × 4 = 87,380, plus 4 for the padded group and 12 characters around the
    // base64, 87,396 in all. A difference is only reported.
    if (written != chunks * (chunk / 3 * 4 + 4 + 12)) std::fprintf(stderr, "wrote %zu characters\n", written);
    start = Clock::now();
    std::size_t read_total = 0;
    for (const auto& payload : payloads) read_total += ruvo::relay::read_tunnel_bytes_payload(payload).value().size();
    const double read = seconds_since(start);
    if (read_total != bytes.size()) std::fprintf(stderr, "read %zu of %zu bytes\n", read_total, bytes.size());

    const auto raw = (folder / "raw").string(), text = (folder / "b64").string();
    // Encoding must come first, as decoding reads the file it leaves. -w0 keeps the output on one
    // line.
    const double encode = timed_shell("base64 -w0 " + raw + " > " + text);
    const double decode = timed_shell("base64 -d " + text + " > /dev/null");
    std::filesystem::remove_all(folder);
    // The ratio is base64's time over ours, so above 1 means ours is faster: 0.5 s against 1.0 s
    // prints 2.00.
    std::printf("writer %.3f s, base64 -w0 %.3f s, ratio %.2f (goal 1.0)\n", write, encode, encode / write);
    std::printf("reader %.3f s, base64 -d %.3f s, ratio %.2f (goal 1.0)\n", read, decode, decode / read);
}
