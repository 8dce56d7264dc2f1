/*
 * Supplies the codec that turns a proposed command into a typed one and back, so the result is
 * built from the typed command.
 */
#include "crash/proposed_fix_commands.hpp"

#include <string>

#include "crash/fix_commands.hpp"

namespace ruvo::crash {

FixCommandCodec op_tagged_command_codec() {
    return [](const nlohmann::ordered_json& command) -> Result<nlohmann::ordered_json> {
        auto read = deserialize_crash_fix_command_value(command);
        if (!read) return fail(std::move(read.error()));
        std::string written;
        serialize_crash_fix_command(*read, written);
        // Parsed as ordered_json to keep the written field order.
        return nlohmann::ordered_json::parse(written);
    };
}

}  // namespace ruvo::crash
