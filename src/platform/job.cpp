/*
 * Finds process groups through /proc and signals them. kill_child_jobs() takes the groups that
 * child_jobs() collects and ends each through kill_job(). Only processes whose parent is this one
 * are considered, so what dead children left shows up only after adopt_orphans() has succeeded.
 */
#include "platform/job.hpp"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include <sys/prctl.h>
#include <unistd.h>

#include <fmt/format.h>

namespace ruvo::platform {
namespace {

struct ProcessIds {
    pid_t parent = 0;
    pid_t group = 0;
    pid_t session = 0;
};

// From /proc/<pid>/stat: the fields after the name, which is the only one that may hold spaces.
std::optional<ProcessIds> ids_of(const std::filesystem::path& stat_file) {
    std::ifstream stat(stat_file);
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The last ") " is the right one, since a name may contain it too: in "42 (a) b) S 1 42 42"
    // the fields start at S. A file that could not be read gives an empty text and ends here.
    const auto name_end = text.rfind(") ");
    if (name_end == std::string::npos) return std::nullopt;
    char state = 0;
    ProcessIds ids;
    if (std::sscanf(text.c_str() + name_end + 2, "%c %d %d %d", &state, &ids.parent, &ids.group, &ids.session) != 4) {
        return std::nullopt;
    }
    return ids;
}

std::optional<pid_t> pid_named(const std::string& name) {
    pid_t pid = 0;
    const auto end = name.data() + name.size();
    const auto [rest, error] = std::from_chars(name.data(), end, pid);
    // Takes whole positive numbers only: "self" and "12ab" are refused, as is a number too large
    // for pid_t.
    if (error != std::errc() || rest != end || pid <= 0) return std::nullopt;
    return pid;
}

}  // namespace

pid_t current_job() { return ::getpgrp(); }

Result<void> kill_job(pid_t job, int signal) {
    if (job <= 1) return fail(fmt::format("There is no job {}.", job));
    if (::killpg(job, signal) != 0 && errno != ESRCH) return os_error();
    return {};
}

std::vector<pid_t> child_jobs() {
    const pid_t self = ::getpid();
    const pid_t own_job = ::getpgrp();
    const pid_t session = ::getsid(0);
    // A set, since several children can share one group and it should be listed once.
    std::set<pid_t> jobs;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const auto pid = pid_named(entry.path().filename().string());
        if (!pid) continue;
        // The process may have ended since the listing; it then yields no ids and is passed over.
        const auto ids = ids_of(entry.path() / "stat");
        if (ids && ids->parent == self && ids->session == session && ids->group != own_job && ids->group > 1) {
            jobs.insert(ids->group);
        }
    }
    return {jobs.begin(), jobs.end()};
}

void kill_child_jobs() {
    for (pid_t job : child_jobs()) (void)kill_job(job);
}

bool adopt_orphans() { return ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }

}  // namespace ruvo::platform
