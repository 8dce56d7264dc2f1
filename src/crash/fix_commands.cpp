/*
 * Turns crash fix commands from JSON text or parsed JSON into typed values, and back into compact
 * text. The readers hand the work to the JSON layer, which follows the field tables declared
 * beside the command types, and pass its error on.
 */
#include "crash/fix_commands.hpp"

#include <array>

#include "core/json/dump.hpp"
#include "core/json/messages.hpp"

namespace ruvo::crash {

Result<CrashFixCommand> deserialize_crash_fix_command(json::TextReader& reader) {
    CrashFixCommand command;
    // The partly filled command is dropped on failure, so the caller gets either a complete
    // command or the reader's error.
    if (!json::read_at(reader, command)) return fail(reader.error());
    return command;
}

Result<CrashFixCommand> deserialize_crash_fix_command_value(const nlohmann::ordered_json& value) {
    return json::read_value<CrashFixCommand>(value);
}

Result<std::vector<CrashFixCommand>> deserialize_crash_fix_command_list(json::TextReader& reader) {
    std::vector<CrashFixCommand> commands;
    if (!json::read_at(reader, commands)) return fail(reader.error());
    return commands;
}

Result<std::vector<CrashFixCommand>> deserialize_crash_fix_command_list(const nlohmann::ordered_json& value) {
    return json::read_value<std::vector<CrashFixCommand>>(value);
}

Result<std::size_t> crash_fix_op_from_name(std::string_view name) {
    // Searching the reader's own tag table keeps this lookup and the parser agreed on the op
    // names.
    const auto& tags = json::detail::table_of<CrashFixCommand>.tags;
    for (std::size_t index = 0; index < tags.size(); ++index) {
        if (tags[index] == name) return index;
    }
    // The failure text is built from the rejected name and the known tags.
    return fail(json::detail::unknown_variant_text(name, tags));
}

void serialize_crash_fix_command(const CrashFixCommand& command, std::string& out) {
    out += json::write_record_compact(command);
}

}  // namespace ruvo::crash
