#pragma once
// Child processes of the lab: the tools that build it (ip, nft) run to their end with their
// output kept; the daemons in it (miniupnpd, dnsmasq, the internet helper) run until the owner
// ends them, by their own process id.

#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace ruvo::netlab {

struct CommandOutcome {
    int exit_code = -1;  // -1: could not start, or ended by a signal
    std::string output;  // standard output and error together

    bool ok() const { return exit_code == 0; }
};

CommandOutcome run_command(const std::vector<std::string>& argv);

// Runs `argv` with stdout and stderr appended to `log`; ended (TERM, then KILL) and waited for
// on destruction.
class LabProcess {
public:
    LabProcess(const std::vector<std::string>& argv, std::filesystem::path log);
    ~LabProcess();
    LabProcess(const LabProcess&) = delete;
    LabProcess& operator=(const LabProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // False once the process has left (then exit_code() tells how).
    bool running();
    int exit_code() const { return exit_code_; }
    std::string log_text() const;
    void stop();

private:
    pid_t pid_ = -1;
    int exit_code_ = -1;
    std::filesystem::path log_;
};

}  // namespace ruvo::netlab
