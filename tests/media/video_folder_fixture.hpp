#pragma once
// A launcher data folder and a resource folder of the application, in a fresh temporary folder.

#include <filesystem>
#include <string>
#include <string_view>

#include "support/recording_app_handle.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::media::testing {

// An application whose resource folder is <temp>/app.
class ResourceApp : public test::RecordingAppHandle {
public:
    explicit ResourceApp(std::filesystem::path resources) : resources_(std::move(resources)) {}
    Result<std::filesystem::path> resource_dir() const override { return resources_; }

private:
    std::filesystem::path resources_;
};

class VideoFolders : public test::TempDirTest {
protected:
    ResourceApp app{temp / "app"};
    std::filesystem::path data() const { return temp / "game" / "ruvo"; }
    std::filesystem::path videos() const { return data() / "default-videos"; }
    // Writes into the default videos folder.
    std::filesystem::path local(std::string_view name, std::string_view bytes) const {
        return temp.write("game/ruvo/default-videos/" + std::string(name), bytes);
    }
    // Writes into the resource videos folder.
    std::filesystem::path shipped(std::string_view name, std::string_view bytes) const {
        return temp.write("app/videos/" + std::string(name), bytes);
    }
    std::string state_text() const { return test::TempDir::read(videos() / "download-state.json"); }
};

}  // namespace ruvo::media::testing
