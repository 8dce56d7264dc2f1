#include "crash/proposed_fix_commands.hpp"

namespace ruvo::crash {

FixCommandCodec op_tagged_command_codec() {
    return [](const nlohmann::ordered_json& command) -> Result<nlohmann::ordered_json> {
        if (!command.is_object()) return fail(std::string("invalid type: expected struct variant CrashFixCommand"));
        const auto op = command.find("op");
        if (op == command.end()) return fail(std::string("missing field `op`"));
        if (!op->is_string()) return fail(std::string("invalid type: expected a string for `op`"));
        nlohmann::ordered_json written = nlohmann::ordered_json::object();
        written["op"] = *op;
        for (const auto& [key, value] : command.items()) {
            if (key != "op") written[key] = value;
        }
        return written;
    };
}

}  // namespace ruvo::crash
