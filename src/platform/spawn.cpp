// spawn(): a child through posix_spawn, which glibc runs as clone+exec without copying the
// parent's memory and which reports a failed exec back as its errno.

#include <algorithm>
#include <csignal>
#include <string_view>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/child_state.hpp"
#include "platform/process.hpp"

namespace ruvo::platform {
namespace {

Result<void> check(int code) {
    if (code != 0) return os_error(code);
    return {};
}

// A posix_spawn setting object, destroyed when it goes.
template <class T, int (*init)(T*), int (*destroy)(T*)>
class SpawnSetting {
public:
    SpawnSetting() { init(&value_); }
    ~SpawnSetting() { destroy(&value_); }
    SpawnSetting(const SpawnSetting&) = delete;
    SpawnSetting& operator=(const SpawnSetting&) = delete;
    T* get() { return &value_; }

private:
    T value_;
};

using FileActions = SpawnSetting<posix_spawn_file_actions_t, posix_spawn_file_actions_init,
                                 posix_spawn_file_actions_destroy>;
using SpawnAttributes =
    SpawnSetting<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

// The parent's end of a piped stream, and the child's end that the parent closes once the
// child has its copy.
struct StreamPlan {
    UniqueFd parent_end;
    UniqueFd child_end;
};

Result<StreamPlan> plan_stream(FileActions& actions, Stdio mode, int target, int output_file) {
    const bool is_input = target == STDIN_FILENO;
    if (mode == Stdio::inherit) return StreamPlan{};
    if (mode == Stdio::file) {
        if (is_input || output_file < 0) return fail("Only an output stream can go to a file, and it needs one.");
        auto added = check(posix_spawn_file_actions_adddup2(actions.get(), output_file, target));
        if (!added) return fail(added.error());
        return StreamPlan{};
    }
    if (mode == Stdio::null) {
        auto added = check(posix_spawn_file_actions_addopen(
            actions.get(), target, "/dev/null", is_input ? O_RDONLY : O_WRONLY, 0));
        if (!added) return fail(added.error());
        return StreamPlan{};
    }
    auto pipe = make_pipe();
    if (!pipe) return fail(pipe.error());
    StreamPlan plan;
    plan.child_end = std::move(is_input ? pipe->read : pipe->write);
    plan.parent_end = std::move(is_input ? pipe->write : pipe->read);
    auto added =
        check(posix_spawn_file_actions_adddup2(actions.get(), plan.child_end.get(), target));
    if (!added) return fail(added.error());
    return plan;
}

Result<void> plan_folder_and_fds(FileActions& actions, const Command& command) {
    for (int fd : command.inherited_fds) {
        // dup2 onto the same number only clears close-on-exec in the child.
        if (auto added = check(posix_spawn_file_actions_adddup2(actions.get(), fd, fd)); !added) {
            return added;
        }
    }
    if (!command.working_folder) return {};
    const auto& folder = *command.working_folder;
    struct stat info{};
    const int error = ::stat(folder.c_str(), &info) != 0 ? errno
                      : S_ISDIR(info.st_mode)             ? 0
                                                          : ENOTDIR;
    if (error != 0) {
        return fail(fmt::format("The working folder {} cannot be used: {}", folder.string(),
                                os_error_text(error)));
    }
    return check(posix_spawn_file_actions_addchdir_np(actions.get(), folder.c_str()));
}

// Every descriptor from 3 up is closed in the child but the inherited ones, close-on-exec or not:
// libraries (Asio's sockets among them) open descriptors without that flag, and a server or game
// holding the launcher's listening sockets would keep its ports after it ended.
Result<void> plan_closing(FileActions& actions, std::vector<int> inherited) {
    std::ranges::sort(inherited);
    int next = STDERR_FILENO + 1;
    for (int fd : inherited) {
        for (; next < fd; ++next) {
            if (auto added = check(posix_spawn_file_actions_addclose(actions.get(), next)); !added) return added;
        }
        next = std::max(next, fd + 1);
    }
    return check(posix_spawn_file_actions_addclosefrom_np(actions.get(), next));
}

// The child starts with every signal at its default action and none blocked, whatever this
// process ignores (SIGPIPE, most of all) or blocks.
Result<void> plan_attributes(SpawnAttributes& attributes, JobPlacement placement) {
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (placement == JobPlacement::new_job) flags |= POSIX_SPAWN_SETPGROUP;
    if (placement == JobPlacement::breakaway) flags |= POSIX_SPAWN_SETSID;
    if (auto set = check(posix_spawnattr_setsigmask(attributes.get(), &none)); !set) return set;
    if (auto set = check(posix_spawnattr_setsigdefault(attributes.get(), &all)); !set) return set;
    if (auto set = check(posix_spawnattr_setpgroup(attributes.get(), 0)); !set) return set;
    return check(posix_spawnattr_setflags(attributes.get(), flags));
}

Result<void> check_arguments(const Command& command) {
    if (command.program.empty()) return fail("There is no program to start.");
    auto holds_nul = [](std::string_view text) { return text.find('\0') != text.npos; };
    if (holds_nul(command.program) || std::ranges::any_of(command.args, holds_nul)) {
        return fail("A program argument holds a NUL byte.");
    }
    return {};
}

// A null-terminated pointer list for exec, pointing into `items`, which must outlive it.
std::vector<char*> c_strings(std::vector<char*> list, const std::vector<std::string>& items) {
    for (const auto& item : items) list.push_back(const_cast<char*>(item.c_str()));
    list.push_back(nullptr);
    return list;
}

}  // namespace

Result<Process> spawn(const Command& command) {
    if (auto checked = check_arguments(command); !checked) return fail(checked.error());
    auto environment = command.environment.entries();
    if (!environment) return fail(environment.error());

    FileActions actions;
    SpawnAttributes attributes;
    auto in = plan_stream(actions, command.stdin_mode, STDIN_FILENO, command.output_file);
    if (!in) return fail(in.error());
    auto out = plan_stream(actions, command.stdout_mode, STDOUT_FILENO, command.output_file);
    if (!out) return fail(out.error());
    auto err = plan_stream(actions, command.stderr_mode, STDERR_FILENO, command.output_file);
    if (!err) return fail(err.error());
    if (auto planned = plan_folder_and_fds(actions, command); !planned) {
        return fail(planned.error());
    }
    if (auto planned = plan_closing(actions, command.inherited_fds); !planned) return fail(planned.error());
    if (auto planned = plan_attributes(attributes, command.placement); !planned) {
        return fail(planned.error());
    }

    auto argv = c_strings({const_cast<char*>(command.program.c_str())}, command.args);
    auto envp = c_strings({}, *environment);
    const bool search_path = command.program.find('/') == std::string::npos;
    pid_t pid = -1;
    const int started = search_path
        ? posix_spawnp(&pid, command.program.c_str(), actions.get(), attributes.get(),
                       argv.data(), envp.data())
        : posix_spawn(&pid, command.program.c_str(), actions.get(), attributes.get(),
                      argv.data(), envp.data());
    if (started != 0) return os_error(started);

    auto child = std::make_unique<detail::ChildState>();
    child->pid = pid;
    child->leads_job = command.placement != JobPlacement::in_job;
    // Not yet reaped, so the pid is still this child's.
    // (glibc 2.36 declares pidfd_open without C linkage, hence the raw system call.)
    child->pidfd = UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    Process process(std::move(child));
    if (in->parent_end) process.stdin_.emplace(std::move(in->parent_end));
    if (out->parent_end) process.stdout_.emplace(std::move(out->parent_end));
    if (err->parent_end) process.stderr_.emplace(std::move(err->parent_end));
    return process;
}

}  // namespace ruvo::platform
