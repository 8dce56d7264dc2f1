/*
 * Builds the printed text from an answer and its events; an event with an empty window name was
 * sent to the whole app and gets no "(to ...)" suffix.
 */
#include "call_output.hpp"

#include <fmt/format.h>

namespace ruvo::tools {

std::string call_output(const commands::Answer& answer, const std::vector<SentEvent>& events) {
    std::string out = answer.value + "\n";
    for (const auto& event : events) {
        if (event.window.empty()) {
            out += fmt::format("event {} {}\n", event.name, event.payload_json);
        } else {
            out += fmt::format("event {} {} (to {})\n", event.name, event.payload_json, event.window);
        }
    }
    return out;
}

}  // namespace ruvo::tools
