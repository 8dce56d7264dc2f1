#pragma once
// One call of a command as the window framework hands it to the dispatcher, and the one answer
// it takes.

#include <memory>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/app_handle.hpp"
#include "core/managed_states.hpp"
#include "core/raw_request.hpp"

namespace ruvo::commands {

// A byte body in place of JSON arguments, as the import commands of dropped files send it.
struct RawBody {
    std::string bytes;
};

// JSON arguments (for the program's commands an object keyed by camelCase names) or a raw body.
using Payload = std::variant<nlohmann::ordered_json, RawBody>;

struct Answer {
    bool ok = false;
    std::string value;  // ok: the answer as compact JSON; otherwise the error text
    bool json_rejection = false;  // not ok, and `value` is the rejection as compact JSON already

    // What reaches the page: the JSON itself, or the error text as a JSON string.
    std::string json() const;
};

// Takes exactly one answer; later ones are dropped.
class AnswerChannel {
public:
    using Sink = std::move_only_function<void(Answer)>;

    AnswerChannel() = default;
    explicit AnswerChannel(Sink sink) : sink_(std::move(sink)) {}

    void succeed(std::string json) { send({true, std::move(json)}); }
    void fail(std::string text) { send({false, std::move(text)}); }
    // Rejects with a JSON value (compact JSON text) that reaches the page unchanged.
    void reject_json(std::string json) { send({false, std::move(json), true}); }
    bool answered() const { return !sink_; }

private:
    void send(Answer answer);
    Sink sink_;
};

// What the caller's web view gives a command: the application, the calling window and the
// managed states.
struct CallContext {
    std::shared_ptr<core::AppHandle> app;
    std::shared_ptr<core::WindowHandle> window;  // empty when the caller is no window
    std::shared_ptr<const core::ManagedStates> states;
};

struct CommandCall {
    std::string name;  // as the page sent it: bytes, case-sensitive
    Payload payload;
    core::RequestHeaders headers;
    CallContext context;
    AnswerChannel answer;
};

}  // namespace ruvo::commands
