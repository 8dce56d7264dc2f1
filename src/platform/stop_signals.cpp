#include "platform/stop_signals.hpp"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace ruvo::platform {
namespace {

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

// The handler only writes the signal's number into this pipe; the catcher's thread reads it.
int signal_pipe_write = -1;

void note_signal(int signal) {
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    (void)!::write(signal_pipe_write, &number, 1);
    errno = saved;
}

[[noreturn]] void end_by(int signal) {
    ::signal(signal, SIG_DFL);
    ::kill(::getpid(), signal);
    // A blocked signal would leave the process standing; it ends all the same.
    ::_exit(128 + signal);
}

// Lives as long as the process: its thread may take a signal while the exit handlers run.
class Catcher {
public:
    static Catcher& started() {
        static Catcher* const catcher = new Catcher;
        return *catcher;
    }

    void set(StopSignalTaker take) {
        const std::lock_guard lock(mutex_);
        take_ = std::move(take);
    }

private:
    Catcher() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;  // nothing caught: the signals act as usual
        signal_pipe_write = ends[1];
        std::thread([this, read_end = ends[0]] { hand_on(read_end); }).detach();
        struct sigaction action = {};
        action.sa_handler = note_signal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (int signal : stop_signals) ::sigaction(signal, &action, nullptr);
    }

    void hand_on(int read_end) {
        unsigned char number = 0;
        while (true) {
            const auto got = ::read(read_end, &number, 1);
            if (got == 1) take(number);
            if (got == 0 || (got < 0 && errno != EINTR)) return;
        }
    }

    void take(int signal) {
        const std::lock_guard lock(mutex_);
        if (!take_) end_by(signal);
        take_(signal);
    }

    std::mutex mutex_;
    StopSignalTaker take_;
};

}  // namespace

void take_stop_signals(StopSignalTaker take) { Catcher::started().set(std::move(take)); }

}  // namespace ruvo::platform
