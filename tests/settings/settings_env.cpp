/*
 * Puts files into a test's launcher home and reads back what a load or save left there, so that
 * tests can compare stores byte for byte.
 */
#include "settings_env.hpp"

#include <fstream>

namespace ruvo::settings::fixture {

void write_file(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::create_directories(file.parent_path());
    // Binary mode keeps line ends and invalid UTF-8 exactly as given.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> aside_copies(const std::filesystem::path& folder, std::string_view stem) {
    std::vector<std::string> names;
    for (const auto& name : test::names_in(folder)) {
        if (name.starts_with(std::string(stem) + ".corrupt-")) names.push_back(name);
    }
    return names;
}

std::string golden(std::string_view name) {
    return test::TempDir::read(std::filesystem::path(RUVO_SETTINGS_GOLDEN_DIR) / name);
}

}  // namespace ruvo::settings::fixture
