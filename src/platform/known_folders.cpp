/*
 * Looks up per-user folders in environment variables and neither creates nor checks anything on
 * disk. Every lookup goes through env_text(), which drops values that are not UTF-8, and
 * env_folder(), which drops empty ones. xdg_folder() adds the fallback on the home folder, and
 * without a usable HOME that fallback gives nothing.
 */
#include "platform/known_folders.hpp"

#include <cstdlib>
#include <string_view>

namespace ruvo::platform {
namespace {

// Platform sits below core's text helpers, so it carries this one check itself: the well-formed
// sequences of the Unicode standard, where the lead byte narrows the first continuation byte.
bool is_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            ++i;
            continue;
        }
        // Three continuation bytes suit the leads F0 to F4. The tests below lower the count or
        // refuse the byte, which catches a stray 80 to BF and the overlong leads C0 and C1.
        std::size_t extra = 3;
        unsigned char low = 0x80, high = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) extra = 1;
        else if (b >= 0xE0 && b <= 0xEF) extra = 2;
        else if (b < 0xF0 || b > 0xF4) return false;
        // These bounds shut out overlong forms (E0 80 80), surrogates (ED A0 80) and values above
        // U+10FFFF (F4 90 80 80).
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
        // Stops the loop below from reading past the end: E2 82 has 2 bytes left where 3 are
        // needed.
        if (bytes.size() - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k, low = 0x80, high = 0xBF) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            if (c < low || c > high) return false;
        }
        i += extra + 1;
    }
    return true;
}

// The XDG rules: a relative value is ignored, as if the variable were unset.
std::optional<std::filesystem::path> xdg_folder(const char* name, const char* home_relative) {
    if (auto dir = env_folder(name); dir && dir->is_absolute()) return dir;
    if (auto home = home_dir()) return *home / home_relative;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !is_utf8(value)) return std::nullopt;
    return std::string(value);
}

std::optional<std::filesystem::path> env_folder(const char* name) {
    auto text = env_text(name);
    if (!text || text->empty()) return std::nullopt;
    return std::filesystem::path(*text);
}

std::optional<std::filesystem::path> home_dir() { return env_folder("HOME"); }

std::optional<std::filesystem::path> app_data_dir() {
    // Unlike the XDG variable, this one is taken even when it is relative.
    if (auto dir = env_folder("APPDATA")) return dir;
    return xdg_folder("XDG_DATA_HOME", ".local/share");
}

std::optional<std::filesystem::path> local_app_data_dir() {
    if (auto dir = env_folder("LOCALAPPDATA")) return dir;
    return xdg_folder("XDG_STATE_HOME", ".local/state");
}

std::optional<std::filesystem::path> config_dir() {
    return xdg_folder("XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> user_profile_dir() { return env_folder("USERPROFILE"); }

}  // namespace ruvo::platform
