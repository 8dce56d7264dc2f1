/*
 * Checks the settings handed to the deep-link and updater plugins and the command used to
 * relaunch. The updater's JSON is followed through read_updater_settings and parse_url, so the
 * test sees the endpoint as a consumer would, and hand-written JSON then probes what the reader
 * accepts. The public key is unwrapped in two base64 layers, first the key file and then the key
 * line inside it, both with the local decoder.
 */
#include "config/plugin_settings.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "config/url.hpp"

namespace ruvo::config {
namespace {

// Text must have at least two characters, because the padding is counted in its last two. Input
// that OpenSSL refuses gives an empty string.
std::string base64_decode(std::string_view text) {
    std::string out(text.size() / 4 * 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0) return {};
    // EVP_DecodeBlock counts padding as zero bytes, so those are taken off again: "QQ==" reports 3
    // bytes, less two padding signs leaves 1.
    out.resize(static_cast<std::size_t>(length) - static_cast<std::size_t>(std::ranges::count(text.substr(text.size() - 2), '=')));
    return out;
}

TEST(PluginSettings, NameTheLauncherLinkSchemes) {
    const auto settings = configured_plugin_settings();
    EXPECT_EQ(settings.size(), 2u);
    EXPECT_EQ(settings.at("deep-link"), nlohmann::ordered_json::parse(R"({"desktop":{"schemes":["rudovevuzeva","vosmarel"]}})"));
}

TEST(PluginSettings, GiveTheUpdaterASecureStableEndpointAndTheSigningKey) {
    const auto settings = configured_plugin_settings();
    const auto& updater = settings.at("updater");
    auto read = read_updater_settings(updater);
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->endpoints.size(), 1u);
    auto endpoint = parse_url(read->endpoints.front());
    ASSERT_TRUE(endpoint);
    EXPECT_EQ(endpoint->scheme, "https");
    EXPECT_EQ(endpoint->path, "/api/update-stable.php");
    EXPECT_TRUE(endpoint->query.empty());
    // Ties the configured endpoint to the function that picks the channel, so the two cannot drift
    // apart.
    EXPECT_EQ(read->endpoints.front(), update_endpoint(false));
    auto beta = parse_url(update_endpoint(true));
    ASSERT_TRUE(beta);
    EXPECT_EQ(beta->host, endpoint->host);
    EXPECT_EQ(beta->path, "/api/update-beta.php");
    EXPECT_EQ(read->install_mode, InstallMode::Quiet);
    EXPECT_EQ(updater.at("windows"), nlohmann::ordered_json::parse(R"({"installMode":"quiet"})"));
}

TEST(PluginSettings, CarryAMinisignPublicKeyFile) {
    const auto& pubkey = updater_public_key;
    EXPECT_EQ(pubkey.size(), 152u);
    const auto file = base64_decode(pubkey);
    const auto newline = file.find('\n');
    ASSERT_NE(newline, std::string::npos);
    EXPECT_TRUE(file.starts_with("untrusted comment: ")) << file;
    // Takes the second line without its newline. If no further newline follows, the count becomes
    // huge and substr stops at the end of the file.
    const auto key_line = file.substr(newline + 1, file.find('\n', newline + 1) - newline - 1);
    const auto key = base64_decode(key_line);
    ASSERT_EQ(key.size(), 42u);  // "Ed", an 8-byte key id, a 32-byte Ed25519 key
    EXPECT_EQ(key.substr(0, 2), "Ed");
}

TEST(UpdaterSettings, ReadBothInstallModeSpellingsAndRefuseOthers) {
    using UpdaterJson = nlohmann::ordered_json;
    // The hyphenated spelling is read here and the camel-case one in the configured settings
    // above. Endpoints may be left out; they then come back empty.
    auto passive = read_updater_settings(UpdaterJson{{"pubkey", "k"}, {"windows", {{"install-mode", "passive"}}}});
    ASSERT_TRUE(passive);
    EXPECT_EQ(passive->install_mode, InstallMode::Passive);
    EXPECT_TRUE(passive->endpoints.empty());
    // Refused in turn: an install mode outside the known ones, a missing public key, and endpoints
    // given as a string instead of a list.
    EXPECT_FALSE(read_updater_settings(UpdaterJson{{"pubkey", "k"}, {"windows", {{"installMode", "loud"}}}}));
    EXPECT_FALSE(read_updater_settings(UpdaterJson{{"endpoints", {"https://x"}}}));
    EXPECT_FALSE(read_updater_settings(UpdaterJson{{"pubkey", "k"}, {"endpoints", "https://x"}}));
}

TEST(RelaunchCommand, IsTheExecutableAlone) {
    // However the process was started (a launcher link with quotes and switches, say), the
    // relaunch carries none of it, and the path stays one argument.
    EXPECT_EQ(relaunch_command("/opt/RUVO Launcher/ruvo"), std::vector<std::string>{"/opt/RUVO Launcher/ruvo"});
}

}  // namespace
}  // namespace ruvo::config
