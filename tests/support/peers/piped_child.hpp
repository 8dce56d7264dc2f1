#pragma once
// A child process for the peers: its standard input is a pipe the test writes to and closes, its
// standard output and error go to one pipe read line by line. Ended (SIGKILL) and reaped when
// dropped, so no peer outlives its test.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace ruvo::test {

class PipedChild {
public:
    // Throws std::runtime_error when the program cannot be started.
    PipedChild(const std::vector<std::string>& argv, const std::filesystem::path& cwd = {});
    ~PipedChild();
    PipedChild(const PipedChild&) = delete;
    PipedChild& operator=(const PipedChild&) = delete;

    pid_t pid() const { return pid_; }

    void write(std::string_view bytes);
    void close_input();

    // The next line of output without its line feed; none once the output ended or the limit passed.
    std::optional<std::string> read_line(std::chrono::milliseconds limit);
    // Reads lines until one contains `text`; every line read is kept in `seen()`.
    bool read_until(std::string_view text, std::chrono::milliseconds limit);
    const std::vector<std::string>& seen() const { return seen_; }

    // The exit code, or 128 + signal; waits up to the limit, then kills.
    int wait(std::chrono::milliseconds limit);

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
    std::vector<std::string> seen_;
    std::optional<int> status_;
};

}  // namespace ruvo::test
