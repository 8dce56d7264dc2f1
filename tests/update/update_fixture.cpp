/*
 * Sets up an update host and an installed launcher for the update tests. An offer serves the
 * release file, signs its bytes and publishes a notice that points at both, so the code under test
 * can go through the whole download. The installation side is replaced by recorders: the exit path
 * counts its calls and the start keeps its commands.
 */
#include "update_fixture.hpp"

#include <fmt/format.h>

namespace ruvo::test {

Result<void> FakeExitPreparation::prepare_for_exit() {
    // Counted before the refusal, so a refused request shows up in the count too.
    ++calls;
    if (refusal_) return fail(*refusal_);
    return {};
}

UpdateHostTest::UpdateHostTest() {
    installed = temp.write("bin/ruvo", old_launcher);
    std::filesystem::permissions(installed, std::filesystem::perms(0755));
}

void UpdateHostTest::answer(bool beta, FakeResponse response) {
    server.route("GET", beta ? beta_path : stable_path, std::move(response));
}

void UpdateHostTest::offer(bool beta, const std::string& version, const ReleaseFile& file,
                           std::optional<std::string> notes) {
    const std::string path = "/releases/" + version;
    server.route("GET", path, FakeResponse{.body = file.bytes});
    // The notice carries the base64 of the whole signature file, whose key line is itself base64,
    // so a reader decodes twice.
    const auto signature = base64(MinisignKey::trusted().sign(file.bytes, file.legacy));
    answer(beta, {.body = notice(version, server.url(path), signature, std::move(notes)).dump()});
}

nlohmann::ordered_json UpdateHostTest::notice(const std::string& version, const std::string& url,
                                              const std::string& signature_base64, std::optional<std::string> notes) {
    nlohmann::ordered_json json = {{"version", version}};
    // Without notes the key is left out altogether rather than set to null.
    if (notes) json["notes"] = *notes;
    json["pub_date"] = "2025-05-01T12:00:00Z";
    // The Windows entry has another address and signature, so picking the wrong platform cannot
    // pass unnoticed.
    json["platforms"] = {{"windows-x86_64", {{"url", url + ".exe"}, {"signature", "c2ln"}}},
                         {"linux-x86_64", {{"url", url}, {"signature", signature_base64}}}};
    return json;
}

update::UpdaterSettings UpdateHostTest::settings(std::string current_version) const {
    return {.public_key = MinisignKey::trusted().public_key_base64(), .current_version = std::move(current_version)};
}

update::InstallSeams UpdateHostTest::seams(std::shared_ptr<update::ExitPreparation> exit) {
    return {.exit = std::move(exit),
            .start = [this](platform::Command command) -> Result<void> {
                started.push_back(std::move(command));
                return {};
            },
            .executable = installed,
            .arguments = {"--minimized", "RUDOVEVUZEVA://join/abc", "vosmarel://x\" /quiet", "rudovevuzeva:/not-a-link",
                          "", "a b"}};
}

// Keeps the server's order, so tests can rely on which request came first.
std::vector<RecordedRequest> UpdateHostTest::requests_to(std::string_view path) const {
    std::vector<RecordedRequest> matching;
    for (auto& request : server.requests()) {
        if (request.path() == path) matching.push_back(std::move(request));
    }
    return matching;
}

}  // namespace ruvo::test
