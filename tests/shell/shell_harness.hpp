#pragma once
// A headless application for tests: the fixture page as its assets, an access check and a
// command sink answering from small tables, run on a thread of its own (its main thread).

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "shell/app.hpp"

namespace ruvo::test {

// Shell commands granted per window; program commands pass for local pages only. Refusals use
// the texts of the real check.
shell::AccessDecision table_access_check(const std::set<std::pair<std::string, std::string>>& grants,
                                         const shell::AccessRequest& request);

// What "refuse" rejects with: a JSON value, not a text.
inline constexpr std::string_view refusal_json = R"({"message":"no start","logs":["a","b"],"version_id":"1.21.4"})";

// Records every call it gets and answers "greet" (a greeting), "fail" (an error), "refuse" (a
// JSON rejection), "raw" (the size and x-file-name of a raw body) and "hold" (never: the answer
// is kept for the test).
class TableSink {
public:
    bool operator()(shell::CommandCall call);
    std::vector<std::string> names() const;
    std::vector<shell::CommandCall> calls() const;
    void release_held();

private:
    mutable std::mutex mutex_;
    std::vector<shell::CommandCall> calls_;
    std::vector<shell::Answer> held_;
};

// The files of tests/shell/fixtures, with a policy header on pages.
shell::AssetResponse fixture_assets(const shell::AssetRequest& request);

struct HarnessOptions {
    std::set<std::pair<std::string, std::string>> grants = {{"main", "plugin:event|listen"},
                                                            {"main", "plugin:event|unlisten"}};
    std::vector<std::string> argv = {"ruvo"};
    std::function<void(shell::AppBuilder&)> customize;
    shell::RunEventHook on_run_event;
    shell::UrlLauncher url_launcher = [](std::string_view) { return Result<void>{}; };
    std::function<platform::Command()> restart_command;
    shell::AccessCheck access_check;  // none: table_access_check over `grants`
    std::optional<std::chrono::milliseconds> steps_wait_for_page;  // none: the headless default
    std::map<std::string, std::string> page_settings;
};

class HeadlessHarness {
public:
    explicit HeadlessHarness(HarnessOptions options = {});
    ~HeadlessHarness();  // asks for exit 0 when still running, then waits

    shell::App& app() { return *app_; }
    TableSink& sink() { return *sink_; }
    // A fresh one-time page address of the window.
    std::string address(const std::string& label = "main");
    std::string origin() const;
    // Waits for the run loop to end; its exit code.
    int exit_code();
    bool handed_over() const { return handed_over_; }

private:
    std::shared_ptr<TableSink> sink_ = std::make_shared<TableSink>();
    shell::App* app_ = nullptr;
    bool handed_over_ = false;
    std::promise<void> built_;
    std::future<int> code_;
    std::thread thread_;
    std::atomic<bool> ended_{false};
};

}  // namespace ruvo::test
