#pragma once
// The folders of local jars: one per modpack under "local-mods" in the app data folder, and the
// clipboard's staging folder. New files there are claimed exclusively, so two imports of one
// name never write into the same file.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/app_handle.hpp"
#include "core/result.hpp"

namespace ruvo::mods {

inline constexpr std::string_view local_mods_folder_name = "local-mods";
inline constexpr std::string_view clipboard_folder_name = "clipboard-local-mods";

// <app data>/local-mods/<id>, created when missing; the id must be a safe file name.
Result<std::filesystem::path> modpack_local_mods_dir(const core::AppHandle& app, std::string_view modpack_id);
// <app data>/clipboard-local-mods; not created here.
std::filesystem::path clipboard_local_mods_dir(const core::AppHandle& app);

// "{stem}.{extension}" for n = 1, else "{stem} ({n}).{extension}"; a name without a stem is
// "mod", one without an extension gets "jar" (so ".jar" becomes ".jar.jar").
std::string numbered_file_name(std::string_view name, unsigned n);

// A new, empty file in `folder`: the first numbered name that nothing occupies yet, created so
// that no one else can have created it at the same time.
class ClaimedFile {
public:
    ClaimedFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
    ClaimedFile(ClaimedFile&& other) noexcept;
    ClaimedFile& operator=(ClaimedFile&&) = delete;
    ClaimedFile(const ClaimedFile&) = delete;
    ~ClaimedFile();

    const std::filesystem::path& path() const { return path_; }
    std::string file_name() const { return path_.filename().string(); }
    // Writes all of `bytes` (in 64 KiB pieces, no copy), or the system's error text.
    Result<void> write(std::string_view bytes);
    // Copies the whole content of `source` into the file.
    Result<void> copy_from(const std::filesystem::path& source);
    // Closes the file; its content stays.
    Result<void> close();
    // Closes and deletes the file; a failure is ignored.
    void discard();

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

Result<ClaimedFile> claim_unique_file(const std::filesystem::path& folder, std::string_view name);

// Copies `source` to a newly claimed file in `folder`; the claimed file is removed again when the
// copy fails. Answers the path written.
Result<std::filesystem::path> copy_to_unique_file(const std::filesystem::path& source,
                                                  const std::filesystem::path& folder, std::string_view name);

}  // namespace ruvo::mods
