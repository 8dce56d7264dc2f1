// The shell's own command areas: "app" (product facts), "event" (page listeners and page
// events) and "window" (the calling window, or the one its "label" names).

#include <functional>
#include <map>

#include <fmt/format.h>

#include "shell/detail/app_core.hpp"
#include "shell/detail/args.hpp"

namespace ruvo::shell::detail {
namespace {

// Events and window labels share one check, so a change to the label rule also changes which
// events pass.
bool is_valid_event_name(std::string_view name) { return is_valid_window_label(name); }

// Answers the call with an error; the command was known.
bool refuse(CommandCall& call, std::string text) {
    // True here means "known command", not success. Returning false would make the router reject
    // the same call a second time with "not found".
    call.answer.reject(std::move(text));
    return true;
}

// Reads the three facts from the core's config at each call and ignores the arguments.
class AppArea : public Plugin {
public:
    explicit AppArea(AppCore& core) : core_(core) {}
    std::string_view name() const override { return "app"; }
    bool handle(App&, std::string_view command, CommandCall& call) override {
        const auto& config = core_.config();
        if (command == "name") resolve_json(call, config.product_name);
        else if (command == "version") resolve_json(call, config.version);
        else if (command == "identifier") resolve_json(call, config.identifier);
        else return false;
        return true;
    }

private:
    AppCore& core_;
};

// The four commands share one preparation: object arguments and a valid event name are required
// before any branch runs. Subscriptions go to the page registry under the calling page's id, while
// events go out through the core.
class EventArea : public Plugin {
public:
    explicit EventArea(AppCore& core) : core_(core) {}
    std::string_view name() const override { return "event"; }
    bool handle(App&, std::string_view command, CommandCall& call) override {
        // Unknown names leave before the arguments are parsed, so they are reported as not found
        // and not as bad arguments.
        if (command != "listen" && command != "unlisten" && command != "emit" && command != "emit_to") return false;
        auto args = object_args(call);
        // A failure to parse the arguments is carried over into event, so the one check below
        // covers both. Past that check args may be dereferenced.
        auto event = args ? text_arg(*args, "event", command) : Result<std::string>(fail(args.error()));
        if (!event) return refuse(call, event.error());
        if (!is_valid_event_name(*event)) {
            return refuse(call, "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.");
        }
        // Kept as JSON text because the registry splices it unparsed into its message. A missing
        // payload becomes the text "null".
        const auto payload = args->contains("payload") ? (*args)["payload"].dump() : std::string("null");
        if (command == "listen") {
            core_.pages().listen(call.page, *event);
            // The page gets back the handler value it sent, or null if it sent none; the registry
            // itself only counts handlers per event.
            resolve_json(call, args->value("handler", nlohmann::json()));
            return true;
        }
        if (command == "unlisten") {
            core_.pages().unlisten(call.page, *event);
        } else if (command == "emit") {
            core_.emit(*event, payload);
        } else if (auto target = target_label(*args)) {
            // Unlike "emit", this reaches listeners in the named window only.
            core_.emit(*event, payload, *target);
        } else {
            return refuse(call, "invalid args `target` for command `emit_to`: expected a window label");
        }
        call.answer.resolve("null");
        return true;
    }

private:
    // Takes "target": "main" as well as "target": {"label": "main"}. Any other shape gives
    // nothing, which the caller turns into a refusal.
    static std::optional<std::string> target_label(const nlohmann::json& args) {
        const auto found = args.find("target");
        if (found == args.end()) return std::nullopt;
        if (found->is_string()) return found->get<std::string>();
        if (found->is_object()) return optional_text(*found, "label");
        return std::nullopt;
    }

    AppCore& core_;
};

// Commands fall into three groups: queries read a WindowState snapshot, "close" is answered first
// and carried out later, and the rest run as a step on the backend window through with_window.
class WindowArea : public Plugin {
public:
    explicit WindowArea(AppCore& core) : core_(core) {}
    std::string_view name() const override { return "window"; }
    bool handle(App&, std::string_view command, CommandCall& call) override {
        const auto query = queries().find(command);
        const auto action = actions().find(command);
        // The tables double as the list of known commands; "set_title" is named apart because its
        // step needs an argument.
        if (query == queries().end() && action == actions().end() && command != "set_title") return false;
        auto args = object_args(call);
        // Without a usable label, or without object arguments at all, the command applies to the
        // calling window. So "show" with no arguments shows the caller's own window.
        const auto label = (args ? optional_text(*args, "label") : std::nullopt).value_or(call.window);
        if (query != queries().end()) {
            auto state = core_.window_state(label);
            if (!state) return refuse(call, state.error());
            resolve_json(call, query->second(*state));
            return true;
        }
        if (command == "close") {
            // Checked now because the closing is only posted: once the call is resolved, a missing
            // window could no longer be reported.
            if (!core_.has_window(label)) return refuse(call, fmt::format("window not found: {}", label));
            call.answer.resolve("null");  // before the page goes with its window
            // The task may run after the core has gone, so it holds a weak pointer and does
            // nothing if the lock fails. The label is captured by value for the same reason: this
            // frame has ended by then.
            core_.post([weak = core_.weak_from_this(), label] {
                if (const auto core = weak.lock()) core->close_window(label, true);
            });
            return true;
        }
        std::function<void(BackendWindow&)> step;
        if (command == "set_title") {
            auto title = args ? text_arg(*args, "value", command) : Result<std::string>(fail(args.error()));
            if (!title) return refuse(call, title.error());
            step = [title = *title](BackendWindow& window) { window.set_title(title); };
        } else {
            // action is a valid entry here: queries, "close" and "set_title" are dealt with above,
            // and the first check let nothing else through that is not in the table.
            step = action->second;
        }
        auto done = core_.with_window(label, std::move(step));
        if (done) call.answer.resolve("null");
        else call.answer.reject(done.error());
        return true;
    }

private:
    using Query = std::function<nlohmann::json(const WindowState&)>;
    // The string_view keys point at literals, so they stay valid as long as the static table. A
    // new query needs just an entry here, as handle looks names up in it.
    static const std::map<std::string_view, Query>& queries() {
        static const std::map<std::string_view, Query> table = {
            {"title", [](const WindowState& s) { return nlohmann::json(s.title); }},
            {"is_visible", [](const WindowState& s) { return nlohmann::json(s.visible); }},
            {"is_minimized", [](const WindowState& s) { return nlohmann::json(s.minimized); }},
            {"is_maximized", [](const WindowState& s) { return nlohmann::json(s.maximized); }},
            {"is_focused", [](const WindowState& s) { return nlohmann::json(s.focused); }},
        };
        return table;
    }
    // The "close" entry does nothing and its step is never run: it makes the name count as known,
    // and handle deals with the command before it picks a step.
    static const std::map<std::string_view, std::function<void(BackendWindow&)>>& actions() {
        static const std::map<std::string_view, std::function<void(BackendWindow&)>> table = {
            {"close", [](BackendWindow&) {}},
            {"show", [](BackendWindow& w) { w.show(); }},
            {"hide", [](BackendWindow& w) { w.hide(); }},
            {"minimize", [](BackendWindow& w) { w.minimize(); }},
            {"unminimize", [](BackendWindow& w) { w.unminimize(); }},
            {"set_focus", [](BackendWindow& w) { w.focus(); }},
            {"center", [](BackendWindow& w) { w.center(); }},
            {"start_dragging", [](BackendWindow& w) { w.start_dragging(); }},
            {"toggle_maximize", [](BackendWindow& w) { w.toggle_maximize(); }},
        };
        return table;
    }

    AppCore& core_;
};

}  // namespace

// The areas keep a reference to core, which must outlive them. The router asks areas in order and
// stops at the first matching name, so names must stay distinct.
std::vector<std::unique_ptr<Plugin>> make_core_areas(AppCore& core) {
    std::vector<std::unique_ptr<Plugin>> areas;
    areas.push_back(std::make_unique<AppArea>(core));
    areas.push_back(std::make_unique<EventArea>(core));
    areas.push_back(std::make_unique<WindowArea>(core));
    return areas;
}

}  // namespace ruvo::shell::detail
