#pragma once
// The launcher's real start-up, run in this test process on a thread of its own (its main
// thread) with the headless shell, in a temporary home. Events sent to the pages are recorded.

#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/startup/run.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::test {

// A home, app data, runtime, data and config folder of its own, so nothing of the user's is read.
class LauncherHome {
public:
    LauncherHome();
    const std::filesystem::path& root() const { return temp_.path(); }
    // The environment of a launcher started as a child in this home.
    std::vector<std::pair<std::string, std::string>> variables() const;

private:
    TempDir temp_;
    std::deque<ScopedEnv> env_;
};

struct RecordedEvent {
    std::string name;
    std::string payload_json;
};

class RunningLauncher {
public:
    // `prepare` runs on the launcher's main thread once the application is built; the constructor
    // returns once its start-up has finished.
    explicit RunningLauncher(std::vector<std::string> argv = {"ruvo"},
                             std::function<void(shell::App&)> prepare = {});
    ~RunningLauncher();  // asks for exit when still running, then waits

    shell::App& app() { return *app_; }
    std::string address(const std::string& label = "main");
    // Waits for the event loop to end; its exit code. Fails the test after `limit`.
    int exit_code(std::chrono::seconds limit = std::chrono::seconds(60));
    bool ended() const;
    std::vector<RecordedEvent> events(const std::string& name) const;
    // Waits until `count` events of that name arrived.
    bool await_events(const std::string& name, std::size_t count, std::chrono::seconds limit = std::chrono::seconds(60)) const;

private:
    void built(shell::App& app, const std::function<void(shell::App&)>& prepare);
    void record(std::string name, std::string payload);
    void loop_ended();
    void note(bool& flag, bool value);  // under mutex_, then wakes the constructor

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    shell::App* app_ = nullptr;
    // Under mutex_: built and its loop not yet ended; its start-up steps have run; its loop
    // ended; run() returned.
    bool reachable_ = false;
    bool started_ = false;
    bool loop_ended_ = false;
    bool run_returned_ = false;
    std::vector<RecordedEvent> events_;
    std::shared_future<int> code_;
    std::thread thread_;
};

}  // namespace ruvo::test
