#pragma once
// A loopback update host over HTTPS that offers releases signed by the real minisign tool, and
// a launcher for the installation to replace: a file, an exit path and a start that only record.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "minisign_key.hpp"
#include "platform/process.hpp"
#include "support/fake_http_server.hpp"
#include "support/recording_app_handle.hpp"
#include "support/scoped_endpoints.hpp"
#include "support/temp_dir.hpp"
#include "update/commands.hpp"
#include "update/install.hpp"
#include "update/updater_settings.hpp"

namespace ruvo::update {

// GoogleTest shows the answers as the front end would read them.
inline void PrintTo(const AppUpdateInfo& info, std::ostream* out) { *out << json::write_record_compact(info); }
inline void PrintTo(const UpdateManifest& manifest, std::ostream* out) { *out << json::write_record_compact(manifest); }

}  // namespace ruvo::update

namespace ruvo::test {

inline constexpr const char* update_host = "update.ruvo.test";
inline constexpr const char* stable_path = "/api/update-stable.php";
inline constexpr const char* beta_path = "/api/update-beta.php";

// The ordinary exit path of a launcher: it may refuse, and counts how often it was asked.
class FakeExitPreparation : public update::ExitPreparation {
public:
    explicit FakeExitPreparation(std::optional<std::string> refusal = std::nullopt) : refusal_(std::move(refusal)) {}
    Result<void> prepare_for_exit() override;
    int calls = 0;

private:
    std::optional<std::string> refusal_;
};

struct ReleaseFile {
    std::string bytes = "#!/bin/sh\necho new launcher\n";
    bool legacy = false;  // the legacy signature form instead of the prehashed one
};

class UpdateHostTest : public TempDirTest {
protected:
    UpdateHostTest();

    // The channel endpoint answers this.
    void answer(bool beta, FakeResponse response);
    // The channel offers `version` whose file is served at /releases/{version} with its signature.
    void offer(bool beta, const std::string& version, const ReleaseFile& file = {},
               std::optional<std::string> notes = "Fixes.");
    // A notice for one release with one linux-x86_64 build.
    static nlohmann::ordered_json notice(const std::string& version, const std::string& url,
                                         const std::string& signature_base64, std::optional<std::string> notes);

    update::UpdaterSettings settings(std::string current_version = "1.0.0") const;
    // The installed launcher file and seams that record what the installation does.
    update::InstallSeams seams(std::shared_ptr<update::ExitPreparation> exit);
    std::vector<RecordedRequest> requests_to(std::string_view path) const;

    FakeHttpServer server{{.https = true, .hosts = {update_host}}};
    ScopedEndpoints endpoints{[this](core::http::Endpoints& e) {
        server.apply_to(e);
        e.update_host = server.origin();
    }};
    RecordingAppHandle app;
    std::filesystem::path installed;  // the launcher file the seams name
    std::vector<platform::Command> started;
    inline static const std::string old_launcher = "old launcher";
};

}  // namespace ruvo::test
