/*
 * Runs the launcher's start-up on its own thread and keeps the test's thread in step with it.
 * Callbacks from app::run set flags under mutex_ and wake the constructor, which returns once the
 * start-up finished, the loop ended or run came back. The application pointer may be used for an
 * exit request only while reachable_ is true, and the exit code travels through a shared future.
 */
#include "running_launcher.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace ruvo::test {

namespace {
// Pairs of variable and folder under the temporary root. The constructor and variables() both read
// this table, so a launcher in this process and one started as a child get the same folders.
constexpr const char* folder_variables[][2] = {
    {"HOME", "home"},           {"APPDATA", "appdata"},           {"LOCALAPPDATA", "localappdata"},
    {"USERPROFILE", "profile"}, {"XDG_RUNTIME_DIR", "run"},       {"XDG_DATA_HOME", "data"},
    {"XDG_CONFIG_HOME", "config"}, {"XDG_STATE_HOME", "state"},
};
}  // namespace

LauncherHome::LauncherHome() {
    for (const auto& [name, folder] : folder_variables) {
        const auto path = temp_.path() / folder;
        std::filesystem::create_directories(path);
        env_.emplace_back(name, path.c_str());
    }
    ::chmod((temp_.path() / "run").c_str(), 0700);
    env_.emplace_back("DISCORD_APPLICATION_ID", nullptr);
    env_.emplace_back("RUVO_CRASH_SUPERVISOR", nullptr);
}

std::vector<std::pair<std::string, std::string>> LauncherHome::variables() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [name, folder] : folder_variables) out.emplace_back(name, (temp_.path() / folder).string());
    return out;
}

RunningLauncher::RunningLauncher(std::vector<std::string> argv, std::function<void(shell::App&)> prepare) {
    // The packaged task carries run's result, or an exception it throws, into code_.
    std::packaged_task<int()> task([this, argv = std::move(argv), prepare = std::move(prepare)]() mutable {
        const int code = app::run({.argv = std::move(argv),
                                   .backend = shell::BackendKind::headless,
                                   .on_built = [this, &prepare](shell::App& app) { built(app, prepare); },
                                   .on_loop_ended = [this] { loop_ended(); }});
        note(run_returned_, true);
        return code;
    });
    // The future has to be taken before the task moves into the thread. Being shared, it lets
    // exit_code be called repeatedly.
    code_ = task.get_future().share();
    thread_ = std::thread(std::move(task));
    // An exit during the start-up's steps, or a start that failed, ends the wait as well.
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::seconds(60), [&] { return started_ || loop_ended_ || run_returned_; })) {
        ADD_FAILURE() << "the launcher did not start";
    }
}

void RunningLauncher::built(shell::App& app, const std::function<void(shell::App&)>& prepare) {
    {
        const std::lock_guard lock(mutex_);
        app_ = &app;
        reachable_ = true;
    }
    app.listen("share-deeplink", [this](const std::string& payload) { record("share-deeplink", payload); });
    app.listen("page-ready", [this](const std::string& payload) { record("page-ready", payload); });
    if (prepare) prepare(app);
    // Tests reach the receivers and stores the in-loop start-up makes. A start that handed over
    // never runs its loop.
    if (app.handed_over()) {
        note(started_, true);
    } else {
        app.when_started([this] { note(started_, true); });
    }
}

// Clears reachable_ under the lock, after which the destructor no longer touches the application.
void RunningLauncher::loop_ended() {
    {
        const std::lock_guard lock(mutex_);
        reachable_ = false;
        loop_ended_ = true;
    }
    changed_.notify_all();
}

// The flag changes under the lock so that the constructor cannot miss it between testing its
// condition and going to sleep.
void RunningLauncher::note(bool& flag, bool value) {
    {
        const std::lock_guard lock(mutex_);
        flag = value;
    }
    changed_.notify_all();
}

RunningLauncher::~RunningLauncher() {
    {
        // A launcher that is ending by itself may be releasing its application right now.
        const std::lock_guard lock(mutex_);
        // The lock is held during the request, so loop_ended has to wait and cannot let the loop's
        // end proceed in the middle of it.
        if (reachable_) app_->request_exit(0);
    }
    // The thread uses this object's members, so it must be over before they are destroyed.
    if (thread_.joinable()) thread_.join();
}

std::string RunningLauncher::address(const std::string& label) {
    auto address = app_->page_address(label);
    if (!address) throw std::runtime_error(address.error());
    return *address;
}

int RunningLauncher::exit_code(std::chrono::seconds limit) {
    // A timeout fails the test without stopping it and gives -1; the launcher keeps running until
    // the destructor asks it to exit.
    if (code_.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "the launcher did not end";
        return -1;
    }
    return code_.get();
}

// A wait of zero seconds merely polls. A run that ended by an exception counts as ended as well.
bool RunningLauncher::ended() const { return code_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

void RunningLauncher::record(std::string name, std::string payload) {
    std::lock_guard lock(mutex_);
    events_.push_back({std::move(name), std::move(payload)});
}

// Returns copies, because the launcher's thread may append to events_ as soon as the lock is
// released.
std::vector<RecordedEvent> RunningLauncher::events(const std::string& name) const {
    std::lock_guard lock(mutex_);
    std::vector<RecordedEvent> out;
    for (const auto& event : events_) {
        if (event.name == name) out.push_back(event);
    }
    return out;
}

// Polls every 20 ms, since record() does not signal changed_. Events from before the call count
// too: with two already recorded, a count of 2 returns at once.
bool RunningLauncher::await_events(const std::string& name, std::size_t count, std::chrono::seconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (events(name).size() >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace ruvo::test
