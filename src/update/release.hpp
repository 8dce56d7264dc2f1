#pragma once
// A channel's release notice as the updater reads it, and the release it offers this launcher.

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::update {

struct ReleaseBuild {
    std::string url;
    std::string signature;  // base64 of a minisign signature file
};

constexpr auto json_fields(json::For<ReleaseBuild>) {
    return json::record<ReleaseBuild>("ReleaseBuild", json::field("url", &ReleaseBuild::url),
                                      json::field("signature", &ReleaseBuild::signature))
        .object_only();
}

struct ReleaseNotice {
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    // One build per target ("linux-x86_64", "windows-x86_64", …), or a single build named by
    // "url" and "signature" at the top.
    std::optional<std::map<std::string, ReleaseBuild>> platforms;
    std::optional<std::string> url;
    std::optional<std::string> signature;
};

constexpr auto json_fields(json::For<ReleaseNotice>) {
    return json::record<ReleaseNotice>(
               "ReleaseNotice", json::field("version", &ReleaseNotice::version),
               json::field("notes", &ReleaseNotice::notes), json::field("pub_date", &ReleaseNotice::pub_date),
               json::field("platforms", &ReleaseNotice::platforms), json::field("url", &ReleaseNotice::url),
               json::field("signature", &ReleaseNotice::signature))
        .object_only();
}

// What a check found: a release newer than the running launcher, with the build for its target.
struct Release {
    std::string version;
    std::optional<std::string> notes;
    ReleaseBuild build;
};

// The build of the notice for `target`: its entry in "platforms", else the single build.
Result<ReleaseBuild> build_for_target(const ReleaseNotice& notice, std::string_view target);

}  // namespace ruvo::update
