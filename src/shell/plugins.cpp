/*
 * Implements the built-in plugins and the factory functions that hand them out as Plugin pointers.
 * A plugin's handle returns false for a command it does not know and otherwise answers the call,
 * mostly through with_args, which rejects unusable arguments before the command's body runs. Links
 * from the application's own command line and from later instances both pass through take_link,
 * which checks them with single_link_argument and stores them in the DeepLinkState that the
 * deep-link plugin's setup creates. register_link_schemes reads its schemes from that same state.
 */
#include "shell/plugins.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/text/utf8.hpp"
#include "desktop/autostart.hpp"
#include "shell/app.hpp"
#include "shell/desktop_entries.hpp"
#include "shell/detail/args.hpp"
#include "shell/detail/dialogs.hpp"
#include "shell/single_instance.hpp"

namespace ruvo::shell {
namespace {

using detail::object_args;
using detail::resolve_json;
using detail::text_arg;

// Runs `body` with the call's object arguments, or rejects the call with why they are unusable.
template <class Body>
bool with_args(CommandCall& call, Body body) {
    auto args = object_args(call);
    if (!args) {
        call.answer.reject(args.error());
    } else {
        // Runs before with_args returns, so a body may capture the caller's locals by reference.
        body(*args);
    }
    // True even after a rejection: the command was recognised and the call has its answer.
    return true;
}

void answer_result(const CommandCall& call, const Result<void>& result) {
    // Success carries no value, so the page receives a JSON null.
    if (result) call.answer.resolve("null");
    else call.answer.reject(result.error());
}

// A new link, as the deep-link plugin keeps and announces it.
void take_link(App& app, const std::vector<std::string>& argv) {
    const auto state = app.states().try_get<DeepLinkState>();
    // Without the deep-link plugin's state there is nowhere to keep a link, and the arguments are
    // passed over.
    if (!state) return;
    const auto link = single_link_argument(argv, state->schemes);
    if (!link) return;
    app.run_on_main_thread([&app, state, url = *link] {
        state->current = url;
        (void)app.emit("deep-link://new-url", nlohmann::json::array({url}).dump());
    });
}

class SingleInstancePlugin : public Plugin {
public:
    explicit SingleInstancePlugin(SecondInstanceHook hook) : hook_(std::move(hook)) {}
    std::string_view name() const override { return "single-instance"; }
    Result<void> setup(App& app) override {
        auto folder = instance_folder(app.config().identifier);
        if (!folder) return fail(folder.error());
        std::error_code error;
        // With the error argument current_path does not throw; if the folder cannot be read, the
        // message carries an empty one.
        const InstanceMessage message{app.config().argv, std::filesystem::current_path(error).string()};
        bool handed_over = false;
        auto claimed = claim_instance(*folder, message, [this, &app](InstanceMessage later) {
            // Must come before the next statement, which moves later away. It also posts the
            // link's task ahead of the hook's.
            take_link(app, later.argv);
            app.run_on_main_thread([this, &app, later = std::move(later)]() mutable {
                if (hook_) hook_(app, std::move(later.argv), std::move(later.cwd));
            });
        }, handed_over);
        if (!claimed) return fail(claimed.error());
        // Handing over to a running instance is no failure: setup still succeeds and the
        // application is only marked.
        if (handed_over) app.mark_handed_over();
        listener_ = std::move(*claimed);
        return {};
    }

private:
    SecondInstanceHook hook_;
    // Declared after hook_ and so destroyed before it, because the listener's callback uses hook_
    // through this.
    std::unique_ptr<InstanceListener> listener_;
};

class DeepLinkPlugin : public Plugin {
public:
    explicit DeepLinkPlugin(std::vector<std::string> schemes) : schemes_(std::move(schemes)) {}
    std::string_view name() const override { return "deep-link"; }
    Result<void> setup(App& app) override {
        // Has to be in place before take_link, which does nothing without it. It is created even
        // when there is no link, as get_current relies on it.
        app.states().manage(std::make_shared<DeepLinkState>(DeepLinkState{schemes_, {}}));
        take_link(app, app.config().argv);
        return {};
    }
    bool handle(App& app, std::string_view command, CommandCall& call) override {
        if (command != "get_current") return false;
        const auto& current = app.states().get<DeepLinkState>().current;
        // Null when no link has arrived, else a list of one, the same shape as the event's
        // payload.
        resolve_json(call, current.empty() ? nlohmann::json() : nlohmann::json::array({current}));
        return true;
    }

private:
    std::vector<std::string> schemes_;
};

bool url_admitted(std::string_view url) {
    const auto text = core::to_lower_ascii(url);
    return std::ranges::any_of(std::array{"mailto:", "tel:", "http://", "https://"},
                               [&](std::string_view prefix) { return text.starts_with(prefix); });
}

class OpenerPlugin : public Plugin {
public:
    std::string_view name() const override { return "opener"; }
    void add_page_features(PageFeatures& features) const override { features.open_links_with_opener = true; }
    bool handle(App& app, std::string_view command, CommandCall& call) override {
        if (command == "open_url") return with_args(call, [&](const nlohmann::json& args) { open_url(app, args, call); });
        // Checked before the arguments are read, so an unknown command stays unanswered.
        if (command != "reveal_item_in_dir") return false;
        return with_args(call, [&](const nlohmann::json& args) {
            auto path = text_arg(args, "path", command);
            if (!path) return call.answer.reject(path.error());
            const auto folder = std::filesystem::path(*path).parent_path().string();
            answer_result(call, app.config().url_launcher("file://" + folder));
        });
    }

private:
    static void open_url(App& app, const nlohmann::json& args, CommandCall& call) {
        auto url = text_arg(args, "url", "open_url");
        if (!url) return call.answer.reject(url.error());
        const auto with = detail::optional_text(args, "with");
        // Naming a program in "with" is refused even for an admitted address; the message then
        // ends in, say, " with less".
        if (with || !url_admitted(*url)) {
            return call.answer.reject(fmt::format("Not allowed to open url {}{}", *url, with ? " with " + *with : ""));
        }
        answer_result(call, app.config().url_launcher(*url));
    }
};

class DialogPlugin : public Plugin {
public:
    std::string_view name() const override { return "dialog"; }
    bool handle(App& app, std::string_view command, CommandCall& call) override {
        if (command != "open" && command != "save" && command != "message") return false;
        return with_args(call, [&](const nlohmann::json& args) {
            auto answer = detail::run_dialog(app, command, args);
            if (answer) resolve_json(call, *answer);
            else call.answer.reject(answer.error());
        });
    }
};

class AutostartPlugin : public Plugin {
public:
    std::string_view name() const override { return "autostart"; }
    bool handle(App& app, std::string_view command, CommandCall& call) override {
        if (command != "enable" && command != "disable" && command != "is_enabled") return false;
        auto executable = current_executable();
        auto config_home = xdg_config_home();
        // Both paths are needed to build the entry, so even is_enabled is rejected without them.
        // If both lookups failed, the executable's error is the one reported.
        if (!executable || !config_home) {
            call.answer.reject(!executable ? executable.error() : config_home.error());
            return true;
        }
        // The same entry the launcher's own setting writes, so the two never disagree.
        ruvo::desktop::XdgAutostart entry({*config_home / "autostart", std::string(ruvo::desktop::launcher_autostart_id),
                                     *executable, app.config().product_name});
        if (command == "is_enabled") {
            const auto enabled = entry.is_enabled();
            // Tests whether the lookup worked, not what it found: a disabled entry also takes this
            // branch and resolves to false.
            if (enabled) resolve_json(call, *enabled);
            else call.answer.reject(enabled.error());
        } else {
            answer_result(call, command == "enable" ? entry.enable() : entry.disable());
        }
        return true;
    }
};

class AreaPlugin : public Plugin {
public:
    AreaPlugin(std::string name, AreaHandler handler) : name_(std::move(name)), handler_(std::move(handler)) {}
    std::string_view name() const override { return name_; }
    bool handle(App& app, std::string_view command, CommandCall& call) override {
        // An empty handler counts as not knowing the command. Otherwise the handler must answer
        // the call itself and return true.
        return handler_ && handler_(app, command, call);
    }

private:
    std::string name_;
    AreaHandler handler_;
};

class ProcessPlugin : public Plugin {
public:
    std::string_view name() const override { return "process"; }
    bool handle(App& app, std::string_view command, CommandCall& call) override {
        if (command == "restart") {
            // Answered before the restart is requested, so the reply does not depend on what the
            // restart does; exit below keeps the same order.
            call.answer.resolve("null");
            app.restart();
            return true;
        }
        if (command != "exit") return false;
        return with_args(call, [&](const nlohmann::json& args) {
            // A missing code means 0.
            const auto code = args.value("code", 0);
            call.answer.resolve("null");
            app.request_exit(code);
        });
    }
};

// Has no commands, so the base class's handle turns down whatever is asked of it; its whole effect
// is the page feature.
class PreventDefaultPlugin : public Plugin {
public:
    std::string_view name() const override { return "prevent-default"; }
    void add_page_features(PageFeatures& features) const override { features.prevent_default_keys = true; }
};

}  // namespace

std::unique_ptr<Plugin> single_instance(SecondInstanceHook hook) { return std::make_unique<SingleInstancePlugin>(std::move(hook)); }
std::unique_ptr<Plugin> deep_link(std::vector<std::string> schemes) { return std::make_unique<DeepLinkPlugin>(std::move(schemes)); }
std::unique_ptr<Plugin> opener() { return std::make_unique<OpenerPlugin>(); }
std::unique_ptr<Plugin> dialogs() { return std::make_unique<DialogPlugin>(); }
std::unique_ptr<Plugin> autostart() { return std::make_unique<AutostartPlugin>(); }
std::unique_ptr<Plugin> area(std::string name, AreaHandler handler) {
    return std::make_unique<AreaPlugin>(std::move(name), std::move(handler));
}
std::unique_ptr<Plugin> process() { return std::make_unique<ProcessPlugin>(); }
std::unique_ptr<Plugin> prevent_default() { return std::make_unique<PreventDefaultPlugin>(); }

std::optional<std::string> single_link_argument(const std::vector<std::string>& argv, const std::vector<std::string>& schemes) {
    if (argv.size() != 2) return std::nullopt;
    const auto& link = argv[1];
    const auto colon = link.find(':');
    // Refusing a colon in first place also guarantees a non-empty scheme, which front() below
    // requires.
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    const auto scheme = core::to_lower_ascii(std::string_view(link).substr(0, colon));
    const auto scheme_char = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'; };
    // The scheme is already lower case, so testing a to z is enough. It must start with a letter:
    // "--size:3" fails on its first dash, "1x:a" on its digit.
    if (scheme.front() < 'a' || scheme.front() > 'z' || !std::ranges::all_of(scheme, scheme_char)) return std::nullopt;
    // The configured names are lowered as well, so "Notes" matches "notes:a".
    const bool known = std::ranges::any_of(schemes, [&](const std::string& s) { return core::to_lower_ascii(s) == scheme; });
    // Returns the link as it was given; only the comparison ignores case.
    return known ? std::optional(link) : std::nullopt;
}

Result<void> register_link_schemes(App& app) {
    const auto state = app.states().try_get<DeepLinkState>();
    // The state appears during the plugin's setup, so calling this earlier fails as well.
    if (!state) return fail("the deep-link plugin is not registered");
    auto executable = current_executable();
    if (!executable) return fail(executable.error());
    auto data_home = xdg_data_home();
    if (!data_home) return fail(data_home.error());
    auto config_home = xdg_config_home();
    if (!config_home) return fail(config_home.error());
    // Calls the overload that takes the collected settings, not itself. Each lookup above returns
    // on failure, so nothing is registered with a path missing.
    return register_link_schemes({app.config().identifier, *executable, state->schemes, *data_home, *config_home});
}

}  // namespace ruvo::shell
