// The crash-log scrubber: whatever surrounds them, a JWT-shaped token, the line after
// "--accessToken" and the user name of a profile folder never reach its output.

#include <fuzzer/FuzzedDataProvider.h>

#include <array>

#include <nlohmann/json.hpp>

#include "crash/scrub.hpp"
#include "fuzz_support.hpp"

using ruvo::fuzz::require;

namespace {

constexpr std::string_view token_chars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
constexpr std::string_view name_chars = "abcdefghijklmnopqrstuvwxyz0123456789-_";

// At least `length` characters of `alphabet` chosen by the input.
std::string word_from(FuzzedDataProvider& input, std::string_view alphabet, std::size_t length) {
    std::string word;
    const std::size_t extra = input.ConsumeIntegralInRange<std::size_t>(0, 24);
    for (std::size_t i = 0; i < length + extra; ++i) {
        word += alphabet[input.ConsumeIntegralInRange<std::size_t>(0, alphabet.size() - 1)];
    }
    return word;
}

// "eyJ" and three dot-separated parts, 41 characters or more: how sign-in tokens look.
std::string jwt_from(FuzzedDataProvider& input) {
    return "eyJ" + word_from(input, token_chars, 12) + "." + word_from(input, token_chars, 12) + "." +
           word_from(input, token_chars, 12);
}

// Profile folders with a user name in them, and the home folder the scrubber is told of.
struct Profile {
    std::string path;
    std::string home;
    std::string fixed;  // the path without the name: text of ours around the secrets
};

Profile profile_from(FuzzedDataProvider& input, const std::string& name) {
    static constexpr std::array<std::array<std::string_view, 2>, 4> forms{{
        {"/home/", "/.minecraft"},
        {"C:\\Users\\", "\\AppData"},
        {"d:/USERS/", "/x"},
        {"/srv/people/", "/game"},
    }};
    const auto form = input.ConsumeIntegralInRange<std::size_t>(0, forms.size() - 1);
    const std::string head(forms[form][0]);
    const std::string tail(forms[form][1]);
    // Only a home folder outside /home/ needs to be told; the fixed rules cover the others.
    const std::string home = form == 3 ? head + name : std::string();
    return {head + name + tail, home, head + tail + "\nx\n--accessToken\n"};
}

bool absent(std::string_view secret, std::string_view text) { return text.find(secret) == std::string_view::npos; }

// The secret and the output's line that still holds it, for the report.
std::string leak(std::string_view secret, std::string_view scrubbed) {
    const auto at = scrubbed.find(secret);
    const auto begin = scrubbed.rfind('\n', at);
    const auto line_start = begin == std::string_view::npos ? 0 : begin + 1;
    const auto line_end = scrubbed.find('\n', at);
    return std::string(secret) + "\nin the line: " + std::string(scrubbed.substr(line_start, line_end - line_start));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string jwt = jwt_from(input);
    const std::string argument_token = word_from(input, token_chars, 9);  // longer than "redacted"
    const std::string name = word_from(input, name_chars, 9);
    const Profile profile = profile_from(input, name);
    const std::string before = input.ConsumeRandomLengthString(4096);
    const std::string after = input.ConsumeRandomLengthString(4096);
    const std::string middle = input.ConsumeRemainingBytesAsString();

    // A line "x" first, so that a "--accessToken" ending `before` cannot take our argument's place.
    const std::string text = before + "\nx\n--accessToken\n" + argument_token + "\n" + middle + jwt + middle + "\n" +
                             profile.path + "\n" + after;
    const std::string scrubbed = ruvo::crash::scrub_text(text, profile.home);
    if (!absent(jwt, scrubbed)) ruvo::fuzz::broken("no JWT-shaped token", leak(jwt, scrubbed));
    const std::array surroundings{std::string_view(before), std::string_view(middle), std::string_view(after),
                                  std::string_view(profile.fixed)};
    const auto surrounded = [&](const std::string& secret) {
        for (const auto part : surroundings) {
            if (!absent(secret, part)) return true;
        }
        return false;
    };
    if (!surrounded(argument_token) && !absent(argument_token, scrubbed)) {
        ruvo::fuzz::broken("no access-token argument", leak(argument_token, scrubbed));
    }
    if (!surrounded(name) && !absent(name, scrubbed)) ruvo::fuzz::broken("no user name", leak(name, scrubbed));

    // The same rules reach every text value of a JSON tree.
    nlohmann::json tree = {{"log", text}, {"nested", {{"lines", {before, jwt}}}}};
    ruvo::crash::scrub_json_value(tree);
    require(absent(jwt, tree.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)), "no token in a tree",
            jwt);
    return 0;
}
