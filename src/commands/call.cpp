#include "commands/call.hpp"

#include "core/json/dump.hpp"

namespace ruvo::commands {

std::string Answer::json() const { return ok || json_rejection ? value : json::dump_compact(value); }

void AnswerChannel::send(Answer answer) {
    if (!sink_) return;
    auto sink = std::move(sink_);
    // A moved-from sink may still test as set, so it is cleared before the call to drop later
    // answers.
    sink_ = nullptr;
    sink(std::move(answer));
}

}  // namespace ruvo::commands
