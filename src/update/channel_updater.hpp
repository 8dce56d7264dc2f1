#pragma once
// The updater pointed at one release channel: it checks the channel for a newer release and
// fetches that release's file, checked against its signature by the configured key.

#include <optional>
#include <string>

#include "core/result.hpp"
#include "update/minisign.hpp"
#include "update/release.hpp"
#include "update/semver.hpp"
#include "update/updater_settings.hpp"

namespace ruvo::update {

class ChannelUpdater {
public:
    // The channel's endpoint and the settings' key and version, or the reason they are unusable.
    static Result<ChannelUpdater> build(bool beta, const UpdaterSettings& settings = {});

    // The channel's release when it is newer than the running launcher; none for a 204 answer
    // and for a release that is not newer.
    Result<std::optional<Release>> check() const;

    // The release's file, only when it carries a valid signature by the configured key. Nothing
    // is written anywhere.
    Result<std::string> download_verified(const Release& release) const;

    const std::string& endpoint() const { return endpoint_; }

private:
    ChannelUpdater(std::string endpoint, MinisignPublicKey key, SemVer current, std::string target)
        : endpoint_(std::move(endpoint)), key_(key), current_(std::move(current)), target_(std::move(target)) {}

    std::string endpoint_;
    MinisignPublicKey key_;
    SemVer current_;
    std::string target_;
};

// "RUVO-updater/0.19.3": the User-Agent of the updater's requests.
std::string updater_user_agent();

}  // namespace ruvo::update
