/*
 * Sends crash data to the analysis service and turns the reply into a result or an error text.
 * Both analyses take the same path: the logs are joined and cut to their tail, the request is
 * built and scrubbed, one POST is made, and the exchange goes to that analysis's result function.
 * Transport failures travel as values in AnalysisExchange, so the result functions choose the
 * wording. The analyses differ in path, time limit, and whether the HTTP status is judged before
 * or after the body is read.
 */
#include "crash/remote_analysis.hpp"

#include <atomic>
#include <cstdlib>

#include <fmt/format.h>

#include "core/http/clients.hpp"
#include "core/http/endpoints.hpp"
#include "core/http/status.hpp"
#include "core/text/utf8.hpp"
#include "crash/scrub.hpp"

namespace ruvo::crash {
namespace remote_analysis_detail {

constexpr std::string_view full_path = "/crashanalysisApi/index.php";
constexpr std::string_view quick_path = "/crashanalysisApi/qiv.php";
// 12 seconds; the full analysis sets no limit here.
constexpr std::chrono::milliseconds quick_time_limit{12000};

// Accepts exactly 64 characters from 0-9 and a-f; uppercase digits fail.
bool is_api_key(std::string_view key) {
    if (key.size() != 64) return false;
    for (const char c : key) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// The endpoints record wins over the environment. With neither set the key is empty, which
// is_api_key refuses later, so no request goes out.
std::string configured_api_key() {
    auto key = core::http::endpoints().crash_analysis_api_key;
    if (!key.empty()) return key;
    const char* from_environment = std::getenv("RUVO_CRASH_ANALYSIS_API_KEY");
    return from_environment != nullptr ? std::string(from_environment) : std::string();
}

AnalysisService service_at(std::string_view path, std::optional<std::chrono::milliseconds> limit) {
    return AnalysisService{.url = core::http::endpoints().maker_backend + std::string(path),
                           .api_key = configured_api_key(),
                           .time_limit = limit};
}

// A blank reason would show the player an empty error.
std::string decline_text(const std::optional<std::string>& reason, std::string_view fallback) {
    // Trimming serves only this test; a usable reason is returned with its own white space.
    if (reason && !core::trim_white_space(*reason).empty()) return *reason;
    return std::string(fallback);
}

// Puts a line break between entries and none at the end: {"a", "b"} gives a, a break, b.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i != 0) out.push_back('\n');
        out.append(lines[i]);
    }
    return out;
}

// All or nothing: the first command the codec refuses fails the whole list, so a fix is not
// offered with one of its steps missing.
Result<std::vector<nlohmann::ordered_json>> read_commands(const std::vector<nlohmann::ordered_json>& commands,
                                                          const FixCommandCodec& codec) {
    std::vector<nlohmann::ordered_json> out;
    out.reserve(commands.size());
    for (const auto& command : commands) {
        auto written = codec(command);
        if (!written) return fail(written.error());
        out.push_back(std::move(*written));
    }
    return out;
}

// The answer read strictly, its commands through the fix-command reader.
template <class Answer>
Result<Answer> read_answer(const std::string& body, const FixCommandCodec& codec) {
    auto answer = json::read_text<Answer>(body);
    if (!answer) return fail(answer.error());
    auto commands = read_commands(answer->commands, codec);
    if (!commands) return fail(commands.error());
    // From here on the answer holds the codec's form of the commands, not the service's.
    answer->commands = std::move(*commands);
    return answer;
}

Result<std::string> compact_request(const std::string& error, const std::vector<std::string>& logs,
                                    const nlohmann::json& context) {
    // The logs are joined before the cut, so the limit covers all of them together and the end of
    // the last log survives.
    auto request = build_crash_analysis_request(error, analysis_log_tail(joined(logs), analysis_log_limit), context);
    if (!request) return fail(request.error());
    try {
        // dump() throws on a string that is not valid UTF-8; the catch turns that into a failed
        // Result.
        return request->dump();
    } catch (const nlohmann::json::exception& fault) {
        return fail(std::string(fault.what()));
    }
}

}  // namespace remote_analysis_detail

// The marker is not counted in `limit`, so with 12000 the result can reach 12018 bytes.
std::string analysis_log_tail(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::string(text);
    // Cannot wrap, as the text is longer than `limit` here. The loop below then steps over UTF-8
    // continuation bytes: for "aéb" (4 bytes) and limit 2 the cut starts at 2, inside é, and moves
    // to 3, leaving "b".
    std::size_t cut = text.size() - limit;
    while (cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) ++cut;
    std::string out(truncated_marker);
    out.append(text.substr(cut));
    return out;
}

Result<nlohmann::json> build_crash_analysis_request(const std::string& error, const std::string& logs,
                                                    const nlohmann::json& context) {
    try {
        nlohmann::json request = nlohmann::json::object();
        request["error"] = error;
        request["logs"] = logs;
        request["context"] = context;
        // Runs on the finished tree, so the error, the logs and the context all pass through it.
        scrub_json_value(request);
        return request;
    } catch (const nlohmann::json::exception& fault) {
        return fail(std::string(fault.what()));
    }
}

AnalysisService full_analysis_service() {
    return remote_analysis_detail::service_at(remote_analysis_detail::full_path, std::nullopt);
}

AnalysisService quick_analysis_service() {
    return remote_analysis_detail::service_at(remote_analysis_detail::quick_path,
                                              remote_analysis_detail::quick_time_limit);
}

// Makes at most one attempt and reports every outcome in the returned value, without judging the
// HTTP status.
AnalysisExchange exchange_with_service(const AnalysisService& service, const std::string& body) {
    using Outcome = AnalysisExchange::Outcome;
    // The key is never part of a text: a bad one only says that none is usable.
    if (!remote_analysis_detail::is_api_key(service.api_key)) {
        // Nothing has been sent at this point. Using not_reached lets the result functions report
        // it with the same wording as a failed connection.
        return {Outcome::not_reached, "no valid API key is configured for the crash-analysis service.", 0, {}};
    }
    core::http::Request request{.method = "POST", .url = service.url, .body = body};
    request.headers.add("X-API-Key", service.api_key);
    request.headers.add("Content-Type", "application/json");
    // Set on the transferring thread, read here after send() has returned.
    std::atomic<bool> head_arrived = false;
    core::http::TransferOptions options{.time_limit = service.time_limit};
    // Records whether the answer had begun, which the error alone is not relied on to tell.
    options.on_head = [&head_arrived](const core::http::Response&) { head_arrived = true; };
    auto response = core::http::shared_http_client().send(request, options);
    // A refused connection leaves the flag false and gives not_reached; a connection lost halfway
    // through the body gives not_read.
    if (!response) return {head_arrived ? Outcome::not_read : Outcome::not_reached, response.error(), 0, {}};
    // A 500 counts as answered too; the result functions decide what a status means.
    return {Outcome::answered, {}, response->status, core::decode_utf8_lossy(response->body)};
}

Result<CrashAnalysisResult> full_analysis_result(const AnalysisExchange& exchange, const FixCommandCodec& codec) {
    using Outcome = AnalysisExchange::Outcome;
    if (exchange.outcome == Outcome::not_reached) return fail("Could not reach the analysis service: " + exchange.failure);
    if (exchange.outcome == Outcome::not_read) {
        return fail("Could not read the analysis service response: " + exchange.failure);
    }
    // Judged before the body is read, so an error page is reported by its HTTP status and not as
    // an unexpected response.
    if (exchange.status < 200 || exchange.status > 299) {
        return fail("Analysis service returned HTTP " + core::http::status_text_or_unknown(exchange.status));
    }
    auto answer = remote_analysis_detail::read_answer<CrashAnalysisResponse>(exchange.body, codec);
    if (!answer) return fail("Analysis service returned an unexpected response: " + answer.error());
    // A refusal outranks any cause, fix or commands in the same answer.
    if (answer->refused) return fail(remote_analysis_detail::decline_text(answer->reason, "The analysis was declined."));
    // A direct fix needs something to run: direct_fix true with no commands becomes false. Worked
    // out before the commands are moved into the result.
    const bool direct = answer->direct_fix && !answer->commands.empty();
    return CrashAnalysisResult{.cause = answer->cause.value_or("No cause could be determined."),
                               .fix = answer->fix.value_or("No fix suggestion available."),
                               .direct_fix = direct,
                               .commands = std::move(answer->commands)};
}

// Unlike the full analysis, this reads the body before judging the status, so a refusal sent with
// an error status still shows its reason. A 429 whose body is refused with the reason "Try later"
// gives that text, while a 500 with an HTML page gives the unexpected-response text.
Result<QivAnalysisResult> quick_analysis_result(const AnalysisExchange& exchange, const FixCommandCodec& codec) {
    using Outcome = AnalysisExchange::Outcome;
    if (exchange.outcome == Outcome::not_reached) return fail("Could not reach the quick analysis: " + exchange.failure);
    if (exchange.outcome == Outcome::not_read) {
        return fail("Could not read the quick analysis response: " + exchange.failure);
    }
    auto answer = remote_analysis_detail::read_answer<QivResponse>(exchange.body, codec);
    if (!answer) return fail("Quick analysis returned an unexpected response: " + answer.error());
    if (answer->refused) return fail(remote_analysis_detail::decline_text(answer->reason, "The quick analysis was declined."));
    if (exchange.status < 200 || exchange.status > 299) {
        return fail("Quick analysis returned HTTP " + core::http::status_text_or_unknown(exchange.status));
    }
    const bool direct = answer->direct_fix && !answer->commands.empty();
    // needs_detail is also set whenever nothing can be applied directly: an answer with direct_fix
    // true, needs_detail false and no commands ends up with the two flags swapped.
    return QivAnalysisResult{.cause = answer->cause.value_or("No clear cause found yet."),
                             .fix = answer->fix.value_or(""),
                             .direct_fix = direct,
                             .commands = std::move(answer->commands),
                             .confidence = answer->confidence,
                             .needs_detail = answer->needs_detail || !direct,
                             .findings = std::move(answer->findings),
                             .took_ms = answer->took_ms};
}

// The body is built first, so a request that cannot be made fails before any contact with the
// service.
Result<CrashAnalysisResult> analyze_crash_logs_with(const std::string& error, const std::vector<std::string>& logs,
                                                    const nlohmann::json& context, const FixCommandCodec& codec) {
    auto body = remote_analysis_detail::compact_request(error, logs, context);
    if (!body) return fail(body.error());
    return full_analysis_result(exchange_with_service(full_analysis_service(), *body), codec);
}

// Same steps as the full analysis, with the quick service's address and time limit and its own
// reader.
Result<QivAnalysisResult> analyze_crash_logs_qiv_with(const std::string& error, const std::vector<std::string>& logs,
                                                      const nlohmann::json& context, const FixCommandCodec& codec) {
    auto body = remote_analysis_detail::compact_request(error, logs, context);
    if (!body) return fail(body.error());
    return quick_analysis_result(exchange_with_service(quick_analysis_service(), *body), codec);
}

}  // namespace ruvo::crash
