/*
 * Makes and tears down three joined network namespaces by running ip commands, and moves commands
 * or threads into them. NetLab::build() checks for root and the tools, sweeps leftovers of dead
 * runs, fixes the name prefix and then works through an ordered list of steps; the first step to
 * fail undoes the lab and becomes the returned text. name(), exec_in() and enter() work from that
 * prefix, so build() has to succeed before they are of use. remove() is the way back and also runs
 * from the destructor.
 */
#include "net_lab.hpp"

#include <cerrno>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

namespace ruvo::netlab {
namespace {

namespace fs = std::filesystem;

const fs::path netns_folder = "/run/netns";
// The kernel cuts a comm entry at 15 characters; these 12 fit, so the whole name can be compared.
constexpr const char* own_process_name = "netlab_tests";

const char* node_suffix(Node node) {
    switch (node) {
        case Node::pc: return "pc";
        case Node::router: return "router";
        case Node::inet: return "inet";
    }
    return "";
}

// Another run's lab counts as live only while a netlab process has its pid: pids are reused.
bool lab_owner_alive(int pid) {
    // For a process that is gone the file does not open, getline leaves `name` empty and the
    // comparison fails.
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name == own_process_name;
}

// "ruvo-lab-4711-pc" leaves "4711-pc": stoi reads four characters and the fifth has to be '-'. A
// foreign prefix, missing digits or a number too large for int give nullopt, so the sweep leaves
// such namespaces alone.
std::optional<int> owner_pid(const std::string& namespace_name) {
    if (!namespace_name.starts_with(lab_prefix)) return std::nullopt;
    const auto rest = namespace_name.substr(std::string_view(lab_prefix).size());
    try {
        std::size_t used = 0;
        const int pid = std::stoi(rest, &used);
        if (used == 0 || rest[used] != '-') return std::nullopt;
        return pid;
    } catch (...) {
        return std::nullopt;
    }
}

void remove_namespace(const std::string& name) {
    // A daemon left inside keeps the namespace alive: end it first, by its id.
    const auto pids = run_command({"ip", "netns", "pids", name});
    std::istringstream lines(pids.output);
    for (int pid = 0; lines >> pid;) {
        // The test process may itself have entered the namespace and must not kill itself.
        if (pid != ::getpid()) ::kill(pid, SIGKILL);
    }
    // A delete can race a tool still leaving the namespace: try again until the name is gone.
    for (int attempt = 0; attempt < 50 && fs::exists(netns_folder / name); ++attempt) {
        if (attempt > 0) ::usleep(20000);
        (void)run_command({"ip", "netns", "delete", name});
    }
}

std::string describe(const std::vector<std::string>& argv, const CommandOutcome& outcome) {
    std::string text;
    for (const auto& part : argv) text += part + " ";
    return text + "failed: " + outcome.output;
}

}  // namespace

void sweep_stale_labs() {
    std::error_code error;
    // With an error_code, a missing folder gives an empty loop instead of an exception.
    for (const auto& entry : fs::directory_iterator(netns_folder, error)) {
        const auto name = entry.path().filename().string();
        const auto pid = owner_pid(name);
        if (pid && *pid != ::getpid() && !lab_owner_alive(*pid)) remove_namespace(name);
    }
}

std::optional<std::string> NetLab::build(NetLab& lab) {
    if (::geteuid() != 0) return "the network lab needs root (ip netns, veth, nftables)";
    for (const char* tool : {"ip", "nft", "miniupnpd", "dnsmasq", "python3"}) {
        if (!run_command({"sh", "-c", std::string("command -v ") + tool}).ok()) return std::string(tool) + " is not installed (scripts/install-deps)";
    }
    sweep_stale_labs();
    lab.prefix_ = lab_prefix + std::to_string(::getpid()) + "-";
    lab.folder_ = fs::temp_directory_path() / (lab.prefix_ + "files");
    std::error_code ignored;
    // The sweep removes namespaces only, so a folder left by an earlier run with the same pid has
    // to be emptied here.
    fs::remove_all(lab.folder_, ignored);
    fs::create_directories(lab.folder_);
    // Set before the first step: remove() does nothing without it, and a half-built lab would stay
    // behind.
    lab.made_ = true;

    const auto pc = lab.name(Node::pc);
    const auto router = lab.name(Node::router);
    const auto inet = lab.name(Node::inet);
    // The order matters: namespaces before links, links before addresses, and the default route
    // only once lan0 has its address and is up, since the kernel refuses a gateway it cannot
    // reach.
    const std::vector<std::vector<std::string>> steps = {
        {"ip", "netns", "add", pc},
        {"ip", "netns", "add", router},
        {"ip", "netns", "add", inet},
        // Both ends of each pair are made inside the lab: the host's namespace never holds one.
        {"ip", "-n", pc, "link", "add", "lan0", "type", "veth", "peer", "name", "lan0", "netns", router},
        {"ip", "-n", router, "link", "add", "wan0", "type", "veth", "peer", "name", "wan0", "netns", inet},
        {"ip", "-n", pc, "addr", "add", "10.77.0.2/24", "dev", "lan0"},
        {"ip", "-n", router, "addr", "add", "10.77.0.1/24", "dev", "lan0"},
        {"ip", "-n", router, "addr", "add", "203.0.113.5/24", "dev", "wan0"},
        {"ip", "-n", inet, "addr", "add", "203.0.113.1/24", "dev", "wan0"},
        {"ip", "-n", inet, "addr", "add", "203.0.113.53/24", "dev", "wan0"},
        // dnsmasq's own address beside the name server fake.
        {"ip", "-n", inet, "addr", "add", "203.0.113.54/24", "dev", "wan0"},
        // The hand-made router's foreign SSDP sender.
        {"ip", "-n", router, "addr", "add", "198.51.100.1/24", "dev", "lan0"},
        {"ip", "-n", pc, "link", "set", "lo", "up"},
        {"ip", "-n", router, "link", "set", "lo", "up"},
        {"ip", "-n", inet, "link", "set", "lo", "up"},
        {"ip", "-n", pc, "link", "set", "lan0", "up"},
        {"ip", "-n", router, "link", "set", "lan0", "up"},
        {"ip", "-n", router, "link", "set", "wan0", "up"},
        {"ip", "-n", inet, "link", "set", "wan0", "up"},
        {"ip", "-n", pc, "route", "add", "default", "via", "10.77.0.1"},
        {"ip", "netns", "exec", router, "sysctl", "-qw", "net.ipv4.ip_forward=1"},
    };
    for (const auto& step : steps) {
        const auto outcome = run_command(step);
        if (!outcome.ok()) {
            lab.remove();
            return describe(step, outcome);
        }
    }
    return std::nullopt;
}

NetLab::~NetLab() { remove(); }

std::string NetLab::name(Node node) const { return prefix_ + node_suffix(node); }

std::vector<std::string> NetLab::exec_in(Node node, std::vector<std::string> argv) const {
    std::vector<std::string> out{"ip", "netns", "exec", name(node)};
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

CommandOutcome NetLab::run_in(Node node, std::vector<std::string> argv) const { return run_command(exec_in(node, std::move(argv))); }

bool NetLab::enter(Node node) const {
    const int fd = ::open((netns_folder / name(node)).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // setns moves only the calling thread. Once inside, the thread itself holds the namespace, so
    // the descriptor can be closed either way.
    const bool entered = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return entered;
}

void NetLab::remove() {
    // Makes a second call harmless, such as the destructor's after a failed build. A lab never
    // built has an empty prefix, and without this check namespaces plainly called "pc", "router"
    // and "inet" would be deleted.
    if (!made_) return;
    made_ = false;
    for (const auto node : {Node::pc, Node::router, Node::inet}) remove_namespace(name(node));
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

InNamespace::InNamespace(const NetLab& lab, Node node) {
    // thread-self, not self: threads of one process can be in different namespaces, and this one's
    // is to be restored.
    previous_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (previous_ < 0 || !lab.enter(node)) throw std::runtime_error("cannot enter the lab's " + lab.name(node));
}

// Has to run on the thread that made the object, because setns acts on the caller.
InNamespace::~InNamespace() {
    if (previous_ < 0) return;
    (void)::setns(previous_, CLONE_NEWNET);
    ::close(previous_);
}

}  // namespace ruvo::netlab
