/*
 * Runs the install command in a child process against the fake site and turns its printed output
 * into a CallResult. A test routes a jar with serve(), describes the wanted one with spec_for()
 * and passes that to ensure(), which points the child at the fake through an endpoints file. The
 * first output line is the answer and later lines are events.
 */
#include "ruvoui_call_fixture.hpp"

#include <fmt/format.h>

#include "core/digest.hpp"
#include "core/http/endpoints.hpp"
#include "tools/ruvo_call_child.hpp"

namespace ruvo::mods::ruvoui_test {

namespace fs = std::filesystem;

std::string sha256_hex(std::string_view bytes) { return core::digest_hex(bytes, "sha256").value(); }

// Fills with the seed, then overwrites every seventh byte with a letter that moves along the
// alphabet. Seed 'v' is 118, so byte 0 is 'a' + 118 % 26 = 'o' and byte 7 is 'p'.
std::string jar_bytes(std::size_t size, char seed) {
    std::string bytes(size, seed);
    for (std::size_t i = 0; i < size; i += 7) bytes[i] = static_cast<char>('a' + (i / 7 + static_cast<std::size_t>(seed)) % 26);
    return bytes;
}

// The digest comes from the jar passed in, not from what is served, so a test can make the two
// disagree.
nlohmann::json RuvoUiCallTest::spec_for(std::string_view jar, bool with_size) const {
    nlohmann::json spec{{"version", "2.0"},
                        {"filename", "ruvoui-2.0.jar"},
                        {"url", url()},
                        {"minecraft", "1.21.1"},
                        {"last_updated", "2025-01-01T10:00:00Z"},
                        {"sha256", sha256_hex(jar)},
                        {"loader", "fabric"}};
    if (with_size) spec["size"] = jar.size();
    return spec;
}

void RuvoUiCallTest::serve(std::string jar) { site.route("GET", std::string(jar_path), {.body = std::move(jar)}); }

// Rewritten for each call. The child needs both the host map and the fake's CA file to reach the
// HTTPS site under its real names.
fs::path RuvoUiCallTest::endpoints_file() {
    const auto file = temp / "endpoints.json";
    core::http::Endpoints record;
    site.apply_to(record);
    const nlohmann::json text{{"maker_site", site.origin()},
                              {"extra_ca_file", record.extra_ca_file.string()},
                              {"host_map", record.host_map}};
    temp.write("endpoints.json", text.dump());
    return file;
}

CallResult RuvoUiCallTest::ensure(const nlohmann::json& spec) {
    const nlohmann::json args{{"folder", mods_folder().string()}, {"spec", spec}};
    auto outcome = tools::call_child::run_ruvo_call(temp.path(), {"ensure_ruvoui_external", args.dump()},
                                                    {{"XDG_CONFIG_HOME", (temp / "config").string()},
                                                     {"RUVO_ENDPOINTS", endpoints_file().string()}});
    CallResult result{.code = outcome.code, .out = outcome.out};
    const auto end = outcome.out.find('\n');
    result.answer_text = outcome.out.substr(0, end);
    // Exceptions are off, so an unparsable line gives a discarded value and the test can still
    // print the raw output.
    result.answer = nlohmann::json::parse(result.answer_text, nullptr, false);
    std::size_t at = end == std::string::npos ? outcome.out.size() : end + 1;
    while (at < outcome.out.size()) {
        const auto line_end = outcome.out.find('\n', at);
        // On a last line without a newline the count is huge, and substr cuts it to what is left.
        const std::string line = outcome.out.substr(at, line_end - at);
        at = line_end == std::string::npos ? outcome.out.size() : line_end + 1;
        for (const std::string_view event : {"mods:log", "ruvoui:progress"}) {
            const std::string prefix = fmt::format("event {} ", event);
            // Other events, such as mods:progress, are found only in `out`.
            if (!line.starts_with(prefix)) continue;
            auto payload = nlohmann::json::parse(line.substr(prefix.size()), nullptr, false);
            if (event == "mods:log") {
                // A payload that is not a string keeps its raw line, so it shows in a failed
                // comparison.
                result.logs.push_back(payload.is_string() ? payload.get<std::string>() : line);
            } else {
                result.progress.push_back(std::move(payload));
            }
        }
    }
    return result;
}

std::size_t RuvoUiCallTest::requests_to(std::string_view path) const {
    std::size_t count = 0;
    for (const auto& request : site.requests()) count += request.path() == path ? 1 : 0;
    return count;
}

}  // namespace ruvo::mods::ruvoui_test
