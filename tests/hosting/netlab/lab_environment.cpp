/*
 * Builds the process's one lab inside a Google Test environment and hands it to the tests. SetUp
 * runs build_lab, which starts the internet helper, waits for its Unix socket and then moves the
 * calling thread into the PC's namespace. Lab, helper and failure text share one static holder;
 * when the text is not empty, SetUp drops lab and helper again, so the_lab() is null. ask_prober
 * opens a new connection to the helper for each request.
 */
#include "lab_environment.hpp"

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/wait_until.hpp"

namespace ruvo::netlab {
namespace {

namespace fs = std::filesystem;

struct LabHolder {
    std::unique_ptr<NetLab> lab;
    std::unique_ptr<LabProcess> internet;
    std::string reason;
    bool fault = false;  // root and the tools are there, yet the lab broke
};

LabHolder& holder() {
    static LabHolder instance;
    return instance;
}

fs::path prober_socket() { return holder().lab->folder() / "prober.sock"; }

// Returns a connected descriptor that the caller must close, or -1 with nothing left open.
int connect_unix(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

std::size_t thread_count() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++count;
    return count;
}

std::string build_lab(LabHolder& into) {
    // Threads keep the namespace they were born in: a second thread here would stay outside.
    if (thread_count() != 1) {
        into.fault = true;
        return "threads were started before the lab was entered";
    }
    auto lab = std::make_unique<NetLab>();
    if (auto why = NetLab::build(*lab)) return *why;
    // The lab itself is built now, so an early return below fails the tests; a reason from
    // NetLab::build above leaves the flag false, which lets them be skipped.
    into.fault = true;
    into.internet = std::make_unique<LabProcess>(lab->exec_in(Node::inet, {"python3", RUVO_NETLAB_INTERNET, (lab->folder() / "prober.sock").string()}),
                                                 lab->folder() / "internet.log");
    // prober_socket() reads the lab from the holder, so this move must come before the first
    // connection attempt.
    into.lab = std::move(lab);
    const bool listening = test::wait_until([&] {
        const int fd = connect_unix(prober_socket());
        if (fd >= 0) ::close(fd);
        return fd >= 0 || !into.internet->running();
    }) && into.internet->running();
    if (!listening) return "the lab's internet did not start: " + into.internet->log_text();
    if (!into.lab->enter(Node::pc)) return "cannot enter the lab's PC namespace";
    into.fault = false;
    return "";
}

class LabEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        auto& held = holder();
        held.reason = build_lab(held);
        if (!held.reason.empty()) {
            // The helper runs inside the lab and logs into its folder, so it is ended first.
            held.internet.reset();
            held.lab.reset();
        }
    }
    void TearDown() override {
        auto& held = holder();
        held.internet.reset();
        held.lab.reset();
    }
};

// Registered during static initialization, before main can run the tests; Google Test owns the
// object.
[[maybe_unused]] const auto* const registered = ::testing::AddGlobalTestEnvironment(new LabEnvironment);

}  // namespace

const NetLab* the_lab() { return holder().lab.get(); }
const std::string& lab_unavailable_reason() { return holder().reason; }
bool lab_broken() { return holder().fault; }

std::string ask_prober(const std::string& request) {
    // Needs a built lab: prober_socket() dereferences it.
    const int fd = connect_unix(prober_socket());
    if (fd < 0) return "fail the prober is not listening";
    const auto line = request + "\n";
    (void)::write(fd, line.data(), line.size());
    std::string answer;
    char buffer[256];
    // The answer may come in pieces, so reading goes on until the prober closes its end or read
    // fails.
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    while (!answer.empty() && answer.back() == '\n') answer.pop_back();
    return answer;
}

}  // namespace ruvo::netlab
