/*
 * Cleans a line in two passes: first each occurrence of the known token, then whatever value
 * follows the token argument, which also catches tokens that are short or different from the known
 * one.
 */
#include "launch/token_redaction.hpp"

namespace ruvo::launch {
namespace token_redaction_detail {

constexpr std::size_t shortest_hidden_token = 8;
constexpr std::string_view token_argument = "--accessToken";

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_space(char c) { return is_blank(c) || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

void replace_all(std::string& line, std::string_view secret) {
    // The search resumes behind the inserted text. Otherwise a token such as "redacted", which is
    // part of the replacement, would be found again without end.
    for (auto at = line.find(secret); at != std::string::npos; at = line.find(secret, at + redacted_text.size())) {
        line.replace(at, secret.size(), redacted_text);
    }
}

void redact_argument_values(std::string& line) {
    for (auto at = line.find(token_argument); at != std::string::npos; at = line.find(token_argument, at + 1)) {
        std::size_t start = at + token_argument.size();
        // After "=" the value starts at once; otherwise spaces and tabs are skipped, but not line
        // breaks, so text on the next line is not taken for the value.
        if (start < line.size() && line[start] == '=') {
            ++start;
        } else {
            while (start < line.size() && is_blank(line[start])) ++start;
        }
        std::size_t end = start;
        while (end < line.size() && !is_space(line[end])) ++end;
        // Skips an argument without a value and one the first pass already replaced.
        if (end == start || std::string_view(line).substr(start, end - start) == redacted_text) continue;
        line.replace(start, end - start, redacted_text);
    }
}

}  // namespace token_redaction_detail

std::string redact_access_token(std::string line, std::string_view access_token) {
    namespace d = token_redaction_detail;
    if (access_token.size() >= d::shortest_hidden_token) d::replace_all(line, access_token);
    if (line.find(d::token_argument) != std::string::npos) d::redact_argument_values(line);
    return line;
}

}  // namespace ruvo::launch
