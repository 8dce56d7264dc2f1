#pragma once
// The custom backgrounds folder of a launcher data folder and the files in it. Callers pass the
// launcher data folder, so this needs nothing of the game instances.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_handle.hpp"
#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::media {

struct BackgroundFile {
    std::string path;
    std::string media_type;  // "image" or "video"
    std::string filename;
    bool operator==(const BackgroundFile&) const = default;
};

constexpr auto json_fields(json::For<BackgroundFile>) {
    using json::field;
    return json::record<BackgroundFile>("BackgroundFile", field("path", &BackgroundFile::path),
                                        field("media_type", &BackgroundFile::media_type),
                                        field("filename", &BackgroundFile::filename));
}

// The answer of an import: where the file went, and the name it was imported under.
struct ImportedBackground {
    std::string path;
    std::string media_type;
    std::string filename;
    std::optional<std::string> accent_color;  // left out when none could be computed
    bool operator==(const ImportedBackground&) const = default;
};

constexpr auto json_fields(json::For<ImportedBackground>) {
    using json::field;
    using I = ImportedBackground;
    return json::record<I>("ImportedBackground", field("path", &I::path), field("media_type", &I::media_type),
                           field("filename", &I::filename), field("accent_color", &I::accent_color).omit_if_none());
}

// <launcher data folder>/backgrounds; creates nothing.
std::filesystem::path backgrounds_dir(const std::filesystem::path& launcher_data_dir);

// "image" or "video" for a file extension (without the dot, any case), else nothing.
std::optional<std::string> background_file_kind(std::string_view extension);

// Creates the backgrounds folder with missing parents and allows it, with everything below it,
// to the asset protocol. Fails with the system's text, or the shell's refusal.
Result<void> prepare_backgrounds_dir(core::AppHandle& app, const std::filesystem::path& launcher_data_dir);

// Prepares the backgrounds folder as above, then lists the image and video files right inside it, newest first, allowing each one.
// Links are passed over: they could point anywhere. Fails with the system's text when the
// folder cannot be made, allowed or listed.
Result<std::vector<BackgroundFile>> list_background_files(core::AppHandle& app,
                                                          const std::filesystem::path& launcher_data_dir);

// A regular file (not a link) with a background extension, described; else nothing.
std::optional<BackgroundFile> describe_background_file(const std::filesystem::path& path);

// The requested name with every byte outside [A-Za-z0-9._-] as "_" (one per character), leading
// dots removed; "background" when nothing is left.
std::string safe_background_name(std::string_view requested);

// A fresh temporary file name in `folder` for an import to write to: never listed (it has no
// background extension), and those of killed imports go before the next import writes.
std::filesystem::path import_temporary_path(const std::filesystem::path& folder);

// Gives the written file `written` (in `folder`) the name "{ms}-{safe name}", or
// "{ms}-{n}-{safe name}" for the first n = 1, 2, ... that is free, and answers it. The name
// appears with the whole file, so a list never shows a file still being written, and two
// imports at once never share a name.
Result<std::filesystem::path> place_background_file(const std::filesystem::path& folder, std::string_view requested,
                                                    const std::filesystem::path& written);

}  // namespace ruvo::media
