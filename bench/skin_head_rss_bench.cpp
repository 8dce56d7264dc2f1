// Peak memory of get_skin_head's download: a fake texture host streams 1 GiB without a
// Content-Length, and the look-up must stop at its 4 MiB cap. Each look-up runs in a fresh child
// process of this program, which reports its own peak RSS (VmHWM); the 64 × 64 skin is the
// yardstick. A 1025 × 1025 PNG must be refused from its header, at the same peak.
//
//     bench_skin_head_rss            (run by hand; exits 1 when a ratio is above 1.1)

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/base64.hpp"
#include "core/http/clients.hpp"
#include "desktop/png_encode.hpp"
#include "skins/skin_head_lookup.hpp"
#include "support/fake_http_server.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"

// POSIX leaves this declaration to the program; run_child copies the inherited variables from it.
extern char** environ;

namespace {

using ruvo::test::FakeHttpServer;
using ruvo::test::FakeResponse;

std::string png_of_size(std::uint32_t width, std::uint32_t height) {
    ruvo::core::RgbaImage image{.width = width, .height = height};
    // Four bytes per pixel, all 0x80: 64 × 64 takes 16,384 bytes. The std::size_t factor comes
    // first, so the product is not computed in 32 bits.
    image.pixels.assign(std::size_t{width} * height * 4, 0x80);
    return ruvo::desktop::encode_png(image).value();
}

// The skin address sits in JSON that is itself base64-encoded as the value of the "textures"
// property. The extra braces make "properties" an array of one object.
std::string session_profile(const std::string& skin_url) {
    const auto payload = nlohmann::json{{"textures", {{"SKIN", {{"url", skin_url}}}}}}.dump();
    return nlohmann::json{{"properties", {{{"name", "textures"}, {"value", ruvo::core::encode_base64(payload)}}}}}.dump();
}

// The process's own peak RSS: after exec it starts afresh, unlike wait4's figure, which keeps
// the spawning parent's size from before the exec.
long own_peak_kib() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return -1;
    char line[256];
    // Stays -1 when no VmHWM line parses, the same answer as when the file cannot be opened.
    long kib = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
    }
    std::fclose(status);
    return kib;
}

// Prints the peak, one space, then the first 30 characters of the head or the error text;
// run_child splits at that first space. The peak is read after the look-up has finished. A refusal
// is an answer too, so the exit status is 0 either way.
int child(const std::string& id) {
    auto head = ruvo::skins::skin_head_for(nullptr, id, ruvo::core::http::shared_http_client());
    std::printf("%ld %s", own_peak_kib(), head ? head->substr(0, 30).c_str() : head.error().c_str());
    return 0;
}

struct Peak {
    long kib = 0;
    std::string answer;
};

Peak run_child(const char* self, const std::string& id, const std::vector<std::string>& environment) {
    std::vector<std::string> args{self, "--child", id};
    std::vector<char*> argv, envp;
    // Pointers are taken only once the vector of strings is complete; growing it later could move
    // the strings and leave them dangling. The environment below follows the same order.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The given variables come before the inherited ones, so a look-up that takes the first match
    // finds them even when a name occurs twice.
    std::vector<std::string> env_copy = environment;
    for (char** e = environ; *e != nullptr; ++e) env_copy.emplace_back(*e);
    for (auto& e : env_copy) envp.push_back(e.data());
    envp.push_back(nullptr);
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end, and its copy of the read end is
    // closed.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    pid_t pid = 0;
    if (posix_spawn(&pid, self, &actions, nullptr, argv.data(), envp.data()) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end, or the read loop below would never see end of file
    // after the child exits.
    close(pipe_fds[1]);
    Peak peak;
    char buffer[256];
    // Drains the pipe before waiting, so a child blocked on a full pipe cannot deadlock with the
    // parent.
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) peak.answer.append(buffer, std::size_t(n));
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // "9000 abc" gives kib 9000 and answer "abc". Without a space the whole text stays as the
    // answer.
    const auto space = peak.answer.find(' ');
    peak.kib = std::strtol(peak.answer.c_str(), nullptr, 10);
    peak.answer = space == std::string::npos ? peak.answer : peak.answer.substr(space + 1);
    return peak;
}

}  // namespace

int main(int argc, char** argv) {
    // Comes before any set-up, so a child never builds the servers or the 1 GiB body, which would
    // swamp the peak it reports.
    if (argc == 3 && std::string(argv[1]) == "--child") return child(argv[2]);
    ruvo::test::TempDir temp;
    FakeHttpServer session({.https = true, .hosts = {"sessionserver.mojang.com"}});
    FakeHttpServer textures({.https = true, .hosts = {"textures.minecraft.net"}});
    textures.route("GET", "/small", {.body = png_of_size(64, 64)});
    textures.route("GET", "/wide", {.body = png_of_size(1025, 1025)});
    textures.route("GET", "/endless", {.body = std::string(std::size_t{1} << 30, 'x'), .chunked = true});
    for (const char* name : {"small", "wide", "endless"}) {
        // The name serves as both the profile id passed to the child and the texture path its
        // profile points to.
        session.route("GET", fmt::format("/session/minecraft/profile/{}", name),
                      {.body = session_profile(textures.url(std::string("/") + name))});
    }
    // The servers enter their addresses here, and a JSON file carries them to the children, which
    // share no memory with this process. The services address stays on loopback.
    ruvo::core::http::Endpoints record;
    session.apply_to(record);
    textures.apply_to(record);
    const nlohmann::json endpoints{{"session_server", session.origin()},
                                   {"minecraft_services", "https://127.0.0.1:9"},
                                   {"extra_ca_file", record.extra_ca_file.string()},
                                   {"host_map", record.host_map}};
    const auto file = temp.write("endpoints.json", endpoints.dump());
    const std::vector<std::string> environment{"RUVO_ENDPOINTS=" + file.string(), "APPDATA=" + temp.path().string(),
                                               "XDG_CONFIG_HOME=" + (temp / "config").string()};

    // Runs first because both ratios below divide by its peak.
    const Peak small = run_child(argv[0], "small", environment);
    std::printf("%-8s %8ld KiB  %s\n", "64x64", small.kib, small.answer.c_str());
    bool within = true;
    for (const char* name : {"endless", "wide"}) {
        const Peak peak = run_child(argv[0], name, environment);
        const double ratio = static_cast<double>(peak.kib) / static_cast<double>(small.kib);
        // With a yardstick of 20,000 KiB, 21,000 gives 1.05 and passes, 23,000 gives 1.15 and
        // fails. One failure sticks, yet both cases still run and print.
        within = within && ratio <= 1.1;
        std::printf("%-8s %8ld KiB  %.3fx  %s\n", name, peak.kib, ratio, peak.answer.c_str());
    }
    return within ? 0 : 1;
}
