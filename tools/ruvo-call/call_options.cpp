/*
 * Turns the command line into one call: a command with either JSON arguments or a raw body and its
 * headers. The leading kill option is taken off first, so that the rest can be read from the
 * command name onwards. The word after the command decides which of the two forms is parsed.
 */
#include "call_options.hpp"

#include <fstream>
#include <iterator>

#include <fmt/format.h>

namespace ruvo::tools {
namespace {

Result<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(fmt::format("Cannot read the body file {}.", path));
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Splits at the first colon only, so "Host: a:1" gives "Host" and "a:1". Spaces before the value
// are dropped, and a value may be empty but a name may not.
Result<std::pair<std::string, std::string>> parse_header(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return fail(fmt::format("A header reads 'NAME: VALUE', not '{}'.", text));
    const auto value = text.find_first_not_of(' ', colon + 1);
    return std::pair{text.substr(0, colon), value == std::string::npos ? std::string() : text.substr(value)};
}

Result<void> parse_raw_options(const std::vector<std::string>& args, CallOptions& options) {
    // args[0] is the command, so the pairs start at 1.
    for (std::size_t i = 1; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return fail(fmt::format("{} needs a value.", args[i]));
        if (args[i] == "--body") {
            auto bytes = read_file(args[i + 1]);
            if (!bytes) return fail(std::move(bytes.error()));
            options.payload = commands::RawBody{std::move(*bytes)};
        } else if (args[i] == "--header") {
            auto header = parse_header(args[i + 1]);
            if (!header) return fail(std::move(header.error()));
            options.headers.push_back(std::move(*header));
        } else {
            return fail(fmt::format("Unknown option {}.", args[i]));
        }
    }
    // Checked after the loop, so headers may come before the body. The payload is still the JSON
    // object set by the caller unless a body was read.
    if (!std::holds_alternative<commands::RawBody>(options.payload)) return fail("Headers go with --body FILE.");
    return {};
}

Result<CallOptions> parse_command_options(const std::vector<std::string>& args) {
    if (args.empty() || args[0].empty() || args[0].starts_with("-")) return fail("Name the command to run.");
    CallOptions options;
    options.command = args[0];
    options.payload = nlohmann::ordered_json::object();
    // JSON text cannot begin with two dashes, so this never takes an argument object for an
    // option.
    if (args.size() > 1 && args[1].starts_with("--")) {
        if (auto raw = parse_raw_options(args, options); !raw) return fail(std::move(raw.error()));
        return options;
    }
    if (args.size() > 2) return fail("Give the JSON arguments as one word.");
    if (args.size() == 2) {
        // With exceptions turned off, bad JSON comes back as a discarded value.
        auto parsed = nlohmann::ordered_json::parse(args[1], nullptr, false);
        if (parsed.is_discarded()) return fail(fmt::format("The arguments are not JSON: {}", args[1]));
        options.payload = std::move(parsed);
    }
    return options;
}

}  // namespace

Result<CallOptions> parse_call_options(const std::vector<std::string>& all_args) {
    std::optional<std::string> kill_at;
    std::vector<std::string> args = all_args;
    if (!args.empty() && args[0] == "--kill-at") {
        if (args.size() < 2) return fail("--kill-at needs a value.");
        kill_at = args[1];
        // Moves the command to the front: "--kill-at", "j:2", "cmd" leaves just "cmd".
        args.erase(args.begin(), args.begin() + 2);
    }
    auto options = parse_command_options(args);
    if (options) options->kill_at = std::move(kill_at);
    return options;
}

}  // namespace ruvo::tools
