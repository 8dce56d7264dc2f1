/*
 * Runs a shell application on a thread of its own and lets a test reach it from outside. The
 * constructor blocks until the app is built or has failed to build; after that the new thread
 * stays in the run loop until an exit is requested. Page requests go through table_access_check
 * unless the options bring another check, commands land in a TableSink shared by harness and app,
 * and files come from fixture_assets. Address lookups are posted to the app's main thread and
 * waited for.
 */
#include "shell_harness.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fmt/format.h>

namespace ruvo::test {

// With the default grants, "plugin:event|listen" from "main" passes as a shell command, while the
// same command from another window is refused. A page that is not local is refused whatever the
// grants say.
shell::AccessDecision table_access_check(const std::set<std::pair<std::string, std::string>>& grants,
                                         const shell::AccessRequest& request) {
    const std::string command(request.command);
    if (!command.starts_with("plugin:") && request.local_page) return shell::AccessDecision::program();
    if (request.local_page && grants.contains({std::string(request.window), command})) return shell::AccessDecision::shell();
    return shell::AccessDecision::refuse(fmt::format("Command {} not allowed by ACL", command));
}

bool TableSink::operator()(shell::CommandCall call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
    if (call.name == "greet") {
        const auto* json = std::get_if<shell::JsonArgs>(&call.payload);
        const auto args = nlohmann::json::parse(json ? json->text : "{}", nullptr, false);
        // Answers are JSON text, so {"name":"Ann"} resolves with "hello Ann" inside its quotes. A
        // payload without JSON arguments counts as {} and greets nobody.
        call.answer.resolve(nlohmann::json("hello " + args.value("name", std::string("nobody"))).dump());
    } else if (call.name == "fail") {
        call.answer.reject("it failed");
    } else if (call.name == "refuse") {
        call.answer.reject_json(std::string(refusal_json));
    } else if (call.name == "raw") {
        const auto* raw = std::get_if<shell::RawBody>(&call.payload);
        call.answer.resolve(nlohmann::json{{"size", raw ? raw->bytes.size() : 0}, {"file", call.header("x-file-name")}}.dump());
    } else if (call.name == "hold") {
        held_.push_back(call.answer);
    } else {
        // The call was recorded before its name was checked. The lock has been held since, so the
        // last entry is still this one.
        calls_.pop_back();
        return false;
    }
    return true;
}

std::vector<std::string> TableSink::names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& call : calls_) out.push_back(call.name);
    return out;
}

std::vector<shell::CommandCall> TableSink::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void TableSink::release_held() {
    std::lock_guard lock(mutex_);
    for (auto& answer : held_) answer.resolve("\"released\"");
    // Forgetting the answers keeps a second release from resolving them again.
    held_.clear();
}

shell::AssetResponse fixture_assets(const shell::AssetRequest& request) {
    // The leading slash is dropped, so "/app.js" becomes "app.js" below the fixtures folder.
    auto name = request.path.empty() || request.path == "/" ? std::string("index.html") : request.path.substr(1);
    std::ifstream in(std::filesystem::path(RUVO_SHELL_FIXTURES) / name, std::ios::binary);
    if (name.find("..") != std::string::npos || !in) {
        return {500, {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", request.origin}}, "asset not found: " + name};
    }
    std::ostringstream body;
    body << in.rdbuf();
    shell::AssetResponse response{200, {{"Access-Control-Allow-Origin", request.origin}}, body.str()};
    if (name.ends_with(".html")) {
        response.headers.emplace_back("Content-Type", "text/html");
        response.headers.emplace_back("Content-Security-Policy", "default-src 'self'; script-src 'self'; connect-src 'self'");
    } else {
        response.headers.emplace_back("Content-Type", name.ends_with(".js") ? "text/javascript" : "text/css");
    }
    return response;
}

HeadlessHarness::HeadlessHarness(HarnessOptions options) {
    auto built = built_.get_future();
    std::packaged_task<int()> task([this, options = std::move(options)]() mutable {
        shell::ShellConfig config;
        config.version = "0.19.3";
        config.backend = shell::BackendKind::headless;
        config.windows = {shell::WindowOptions{.label = "main", .title = "RUVO", .url = "index.html"}};
        config.access_check = options.access_check ? options.access_check : [grants = options.grants](const shell::AccessRequest& request) {
            return table_access_check(grants, request);
        };
        config.command_sink = [sink = sink_](shell::CommandCall call) { return (*sink)(std::move(call)); };
        config.asset_source = fixture_assets;
        config.argv = options.argv;
        config.url_launcher = options.url_launcher;
        config.restart_command = options.restart_command;
        config.steps_wait_for_page = options.steps_wait_for_page;
        config.page_settings = options.page_settings;
        shell::AppBuilder builder(std::move(config));
        if (options.customize) options.customize(builder);
        auto app = builder.build();
        if (!app) {
            built_.set_exception(std::make_exception_ptr(std::runtime_error(app.error())));
            return -1;
        }
        // Both members are written before set_value(), so the constructing thread sees them once
        // built.get() returns.
        app_ = app->get();
        handed_over_ = app_->handed_over();
        built_.set_value();
        const int code = app_->run(options.on_run_event);
        // The built app is a local of this task, so app_ is good only until the task returns; the
        // destructor reads ended_ before using it.
        ended_ = true;
        return code;
    });
    code_ = task.get_future();
    thread_ = std::thread(std::move(task));
    try {
        built.get();
    } catch (...) {
        // A constructor that throws gets no destructor call, and destroying a joinable std::thread
        // terminates the process.
        thread_.join();
        throw;
    }
}

HeadlessHarness::~HeadlessHarness() {
    if (!ended_ && app_) app_->request_exit(0);
    if (thread_.joinable()) thread_.join();
}

std::string HeadlessHarness::address(const std::string& label) {
    std::promise<std::string> result;
    auto future = result.get_future();
    // Capturing locals by reference works because this function waits for the result before it
    // returns. A window without an address gives an empty string.
    app_->run_on_main_thread([&] {
        auto address = app_->page_address(label);
        result.set_value(address ? *address : "");
    });
    return future.get();
}

std::string HeadlessHarness::origin() const {
    const auto address = const_cast<HeadlessHarness*>(this)->address();
    return address.substr(0, address.find("/__ruvo/"));
}

// This does not request an exit itself, and code_ can be read once, so call it a single time.
int HeadlessHarness::exit_code() {
    if (thread_.joinable()) thread_.join();
    return code_.get();
}

}  // namespace ruvo::test
