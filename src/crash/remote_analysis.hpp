#pragma once
// Asking the maker's crash-analysis service about a failed launch: the request (error, the tail
// of the log, the crash context; scrubbed, keys sorted), the two endpoints, the answers' strict
// readers and the results handed to the front end.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::crash {

inline constexpr std::size_t analysis_log_limit = 12000;
inline constexpr std::string_view truncated_marker = "...(truncated)...\n";

// The text when it fits in `limit` bytes, else the marker and its last bytes from the first
// character boundary at or after (length - limit).
std::string analysis_log_tail(std::string_view text, std::size_t limit);

// {"context", "error", "logs"}, scrubbed; an error when the tree cannot be made.
Result<nlohmann::json> build_crash_analysis_request(const std::string& error, const std::string& logs,
                                                    const nlohmann::json& context);

// Reads one fix command the service proposed and gives it back in the launcher's written form;
// a failure makes the whole answer unreadable.
using FixCommandCodec = std::function<Result<nlohmann::ordered_json>(const nlohmann::ordered_json&)>;

struct QivFinding {
    std::string id;
    std::string label;
    double probability = 0.0;
};

struct CrashAnalysisResponse {
    std::optional<std::string> cause;
    std::optional<std::string> fix;
    bool direct_fix = false;
    std::vector<nlohmann::ordered_json> commands;
    bool refused = false;
    std::optional<std::string> reason;
};

struct QivResponse {
    std::optional<std::string> cause;
    std::optional<std::string> fix;
    bool direct_fix = false;
    std::vector<nlohmann::ordered_json> commands;
    bool refused = false;
    std::optional<std::string> reason;
    double confidence = 0.0;
    bool needs_detail = false;
    std::vector<QivFinding> findings;
    std::uint64_t took_ms = 0;
};

struct CrashAnalysisResult {
    std::string cause;
    std::string fix;
    bool direct_fix = false;
    std::vector<nlohmann::ordered_json> commands;
};

struct QivAnalysisResult {
    std::string cause;
    std::string fix;
    bool direct_fix = false;
    std::vector<nlohmann::ordered_json> commands;
    double confidence = 0.0;
    bool needs_detail = false;
    std::vector<QivFinding> findings;
    std::uint64_t took_ms = 0;
};

constexpr auto json_fields(json::For<QivFinding>) {
    return json::record<QivFinding>("QivFinding", json::field("id", &QivFinding::id).or_empty(),
                                    json::field("label", &QivFinding::label).or_empty(),
                                    json::field("probability", &QivFinding::probability).or_empty());
}
constexpr auto json_fields(json::For<CrashAnalysisResponse>) {
    using R = CrashAnalysisResponse;
    return json::record<R>("CrashAnalysisResponse", json::field("cause", &R::cause),
                           json::field("fix", &R::fix), json::field("direct_fix", &R::direct_fix).or_empty(),
                           json::field("commands", &R::commands).or_empty(),
                           json::field("refused", &R::refused).or_empty(), json::field("reason", &R::reason));
}
constexpr auto json_fields(json::For<QivResponse>) {
    using R = QivResponse;
    return json::record<R>("QivResponse", json::field("cause", &R::cause),
                           json::field("fix", &R::fix), json::field("direct_fix", &R::direct_fix).or_empty(),
                           json::field("commands", &R::commands).or_empty(),
                           json::field("refused", &R::refused).or_empty(), json::field("reason", &R::reason),
                           json::field("confidence", &R::confidence).or_empty(),
                           json::field("needs_detail", &R::needs_detail).or_empty(),
                           json::field("findings", &R::findings).or_empty(),
                           json::field("took_ms", &R::took_ms).or_empty());
}
constexpr auto json_fields(json::For<CrashAnalysisResult>) {
    using R = CrashAnalysisResult;
    return json::record<R>("CrashAnalysisResult", json::field("cause", &R::cause), json::field("fix", &R::fix),
                           json::field("direct_fix", &R::direct_fix), json::field("commands", &R::commands));
}
constexpr auto json_fields(json::For<QivAnalysisResult>) {
    using R = QivAnalysisResult;
    return json::record<R>("QivAnalysisResult", json::field("cause", &R::cause), json::field("fix", &R::fix),
                           json::field("direct_fix", &R::direct_fix), json::field("commands", &R::commands),
                           json::field("confidence", &R::confidence), json::field("needs_detail", &R::needs_detail),
                           json::field("findings", &R::findings), json::field("took_ms", &R::took_ms));
}

// What one exchange with the service gave: a failure before the answer's head, a failure while
// its body arrived, or the status and the body as text.
struct AnalysisExchange {
    enum class Outcome { not_reached, not_read, answered } outcome = Outcome::answered;
    std::string failure;  // the client's description, for the first two
    int status = 0;
    std::string body;  // invalid UTF-8 already replaced
};

struct AnalysisService {
    std::string url;      // https, host and path
    std::string api_key;  // empty or malformed: nothing is sent
    std::optional<std::chrono::milliseconds> time_limit;
};

// The service settings: the maker's backend and the key from the endpoints record or
// RUVO_CRASH_ANALYSIS_API_KEY.
AnalysisService full_analysis_service();
AnalysisService quick_analysis_service();

// One POST of the request's compact text on the shared client.
AnalysisExchange exchange_with_service(const AnalysisService& service, const std::string& body);

// The answers turned into results or the texts the player sees.
Result<CrashAnalysisResult> full_analysis_result(const AnalysisExchange& exchange, const FixCommandCodec& codec);
Result<QivAnalysisResult> quick_analysis_result(const AnalysisExchange& exchange, const FixCommandCodec& codec);

// The whole command after the context is built.
Result<CrashAnalysisResult> analyze_crash_logs_with(const std::string& error, const std::vector<std::string>& logs,
                                                    const nlohmann::json& context, const FixCommandCodec& codec);
Result<QivAnalysisResult> analyze_crash_logs_qiv_with(const std::string& error, const std::vector<std::string>& logs,
                                                      const nlohmann::json& context, const FixCommandCodec& codec);

}  // namespace ruvo::crash
