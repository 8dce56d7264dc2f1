#include "media/backgrounds.hpp"

#include <algorithm>
#include <system_error>

#include "core/text/utf8.hpp"

namespace ruvo::media {

namespace fs = std::filesystem;

namespace {

struct Listed {
    BackgroundFile file;
    fs::file_time_type written;
};

std::optional<BackgroundFile> describe(const fs::directory_entry& entry) {
    std::error_code ec;
    if (!entry.is_regular_file(ec) || entry.is_symlink(ec)) return std::nullopt;
    const std::string extension = entry.path().extension().native();
    if (extension.size() < 2 || !core::is_valid_utf8(extension)) return std::nullopt;
    auto kind = background_file_kind(std::string_view(extension).substr(1));
    if (!kind) return std::nullopt;
    return BackgroundFile{core::decode_utf8_lossy(entry.path().native()), std::move(*kind),
                          core::decode_utf8_lossy(entry.path().filename().native())};
}

}  // namespace

fs::path backgrounds_dir(const fs::path& launcher_data_dir) { return launcher_data_dir / "backgrounds"; }

std::optional<std::string> background_file_kind(std::string_view extension) {
    const std::string lower = core::to_lower_unicode(extension);
    for (const char* image : {"png", "jpg", "gif", "bmp", "jpeg", "webp"}) {
        if (lower == image) return "image";
    }
    for (const char* video : {"mp4", "mov", "mkv", "webm"}) {
        if (lower == video) return "video";
    }
    return std::nullopt;
}

Result<void> prepare_backgrounds_dir(core::AppHandle& app, const fs::path& launcher_data_dir) {
    const fs::path folder = backgrounds_dir(launcher_data_dir);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return os_error(ec.value());
    return app.allow_asset_path(folder, true);
}

Result<std::vector<BackgroundFile>> list_background_files(core::AppHandle& app, const fs::path& launcher_data_dir) {
    if (auto prepared = prepare_backgrounds_dir(app, launcher_data_dir); !prepared) return fail(prepared.error());
    const fs::path folder = backgrounds_dir(launcher_data_dir);
    std::error_code ec;

    std::vector<Listed> listed;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        auto file = describe(*it);
        if (!file) continue;
        static_cast<void>(app.allow_asset_path(it->path(), false));
        listed.push_back({std::move(*file), it->last_write_time(ec)});
        if (ec) break;
    }
    if (ec) return os_error(ec.value());

    std::stable_sort(listed.begin(), listed.end(),
                     [](const Listed& a, const Listed& b) { return a.written > b.written; });
    std::vector<BackgroundFile> files;
    for (auto& entry : listed) files.push_back(std::move(entry.file));
    return files;
}

}  // namespace ruvo::media
