#pragma once
// What the fuzz targets share: a broken property stops the run like a crash, so libFuzzer keeps
// the input beside its report; the input as text; a scratch folder for the targets that write.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace ruvo::fuzz {

[[noreturn]] inline void broken(std::string_view property, std::string_view detail = {}) {
    // An empty view may hold a null pointer, which %s must not be given even for no characters.
    std::fprintf(stderr, "\nproperty broken: %.*s\n%.*s\n", static_cast<int>(property.size()), property.data(),
                 static_cast<int>(detail.size()), detail.empty() ? "" : detail.data());
    std::abort();
}

inline void require(bool holds, std::string_view property, std::string_view detail = {}) {
    if (!holds) broken(property, detail);
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A folder of this process under the temporary folder, made on first use and removed at exit.
inline const std::filesystem::path& scratch_folder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "ruvo-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) broken("scratch folder", "mkdtemp failed");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratch_folder(), ignored);
        });
        return std::filesystem::path(pattern);
    }();
    return folder;
}

// An empty folder for one input inside the scratch folder; the caller removes it.
inline std::filesystem::path fresh_run_folder() {
    const auto run = scratch_folder() / "run";
    std::error_code ignored;
    std::filesystem::remove_all(run, ignored);
    std::filesystem::create_directory(run);
    return run;
}

// A file of the run holding exactly these bytes.
inline void write_input_file(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) broken("input file", file.string());
}

inline void remove_run_folder(const std::filesystem::path& run) {
    std::error_code ignored;
    std::filesystem::remove_all(run, ignored);
}

// Whether `path` is `folder` or lies below it, both taken as they are spelled.
inline bool lies_within(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const auto relative = path.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace ruvo::fuzz
