/*
 * Carries the outcome of a command call back to its caller, at most once. An Answer holds its
 * State by shared pointer; the first send wins and later ones are ignored. When the last holder
 * goes without sending, the destructor delivers a rejection, so the caller is not left waiting.
 */
#include <atomic>

#include "shell/call.hpp"

namespace ruvo::shell {

struct Answer::State {
    explicit State(std::function<void(Outcome)> to) : deliver(std::move(to)) {}
    ~State() {
        if (!sent.exchange(true) && deliver) deliver({Outcome::Kind::rejected, std::string(unanswered_call_text)});
    }
    void send(Outcome outcome) {
        if (!sent.exchange(true) && deliver) deliver(std::move(outcome));
    }

    std::function<void(Outcome)> deliver;
    std::atomic<bool> sent{false};
};

Answer::Answer(std::function<void(Outcome)> deliver) : state_(std::make_shared<State>(std::move(deliver))) {}

void Answer::resolve(std::string json_text) const {
    if (state_) state_->send({Outcome::Kind::resolved, std::move(json_text)});
}

void Answer::reject(std::string error_text) const {
    if (state_) state_->send({Outcome::Kind::rejected, std::move(error_text)});
}

void Answer::reject_json(std::string json_text) const {
    if (state_) state_->send({Outcome::Kind::rejected_json, std::move(json_text)});
}

void Answer::drop() const {
    if (state_) state_->send({Outcome::Kind::dropped, {}});
}

bool Answer::answered() const { return state_ && state_->sent.load(); }

// Compares keys exactly, case included, and returns the first match, or an empty view when there
// is none.
std::string_view CommandCall::header(std::string_view wanted) const {
    for (const auto& [key, value] : headers) {
        if (key == wanted) return value;
    }
    return {};
}

}  // namespace ruvo::shell
