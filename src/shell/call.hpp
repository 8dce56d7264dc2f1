#pragma once
// One front-end call as the shell hands it on, and the channel its single answer goes back by.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ruvo::shell {

// The arguments as the page sent them: JSON text (not parsed by the shell), or a raw body.
struct JsonArgs {
    std::string text = "{}";
};
struct RawBody {
    std::vector<unsigned char> bytes;
};
using CallPayload = std::variant<JsonArgs, RawBody>;

// Header names in lower case, in the order the page set them.
using CallHeaders = std::vector<std::pair<std::string, std::string>>;

struct Outcome {
    enum class Kind { resolved, rejected, rejected_json, dropped };
    Kind kind = Kind::dropped;
    // resolved: the value as JSON text; rejected: the error text (sent as a JSON string);
    // rejected_json: the rejection value as JSON text (sent as it stands).
    std::string text;
};

// Takes exactly one answer; later ones are ignored. Copies share the answer. When the last copy
// goes without an answer, the call is rejected, so a page never waits for a forgotten call.
class Answer {
public:
    Answer() = default;
    explicit Answer(std::function<void(Outcome)> deliver);

    void resolve(std::string json_text) const;
    void reject(std::string error_text) const;
    // Rejects with a JSON value (JSON text), which the page's call rejects with unchanged.
    void reject_json(std::string json_text) const;
    // No answer at all: the page's call never settles.
    void drop() const;
    // Whether an answer has already gone.
    bool answered() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

inline constexpr std::string_view unanswered_call_text = "the command ended without an answer";

struct CommandCall {
    std::string name;  // exactly as the page sent it
    CallPayload payload;
    CallHeaders headers;
    std::string window;   // label of the calling window
    std::string webview;  // label of the calling web view (the window's own)
    std::uint64_t page = 0;  // the calling page, one number per document load
    Answer answer;

    // The value of a header, by lower-case name; empty when missing.
    std::string_view header(std::string_view wanted) const;
};

}  // namespace ruvo::shell
