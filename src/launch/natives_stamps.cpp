#include "launch/natives_stamps.hpp"

#include <algorithm>
#include <map>

#include "core/text/utf8.hpp"

namespace ruvo::launch {

namespace natives_stamps_detail {

// The jars as a record keeps them; none when one has no SHA-1 to tell its content by.
std::optional<std::vector<std::pair<std::string, std::string>>> jar_list(const std::vector<NativesJar>& jars) {
    std::vector<std::pair<std::string, std::string>> list;
    for (const auto& natives : jars) {
        if (natives.sha1.empty()) return std::nullopt;
        list.emplace_back(natives.jar.native(), core::to_lower_ascii(natives.sha1));
    }
    return list;
}

}  // namespace natives_stamps_detail

bool natives_unchanged(LaunchContext& launch, const std::vector<NativesJar>& jars) {
    auto& stamps = launch.stamps();
    const NativesRecord* record = stamps.natives(launch.folders.natives);
    const auto list = natives_stamps_detail::jar_list(jars);
    if (!record || !list || record->jars != *list) return false;
    return std::ranges::all_of(record->files, [&](const auto& file) {
        return stamps.has_sha1(file.first, file.second, launch.stop);
    });
}

void remember_natives(LaunchContext& launch, const std::vector<NativesJar>& jars,
                      const std::vector<versions::ExtractedNative>& written) {
    auto list = natives_stamps_detail::jar_list(jars);
    if (!list) return;
    // A file written twice holds what the later jar wrote.
    std::map<std::string, std::string> last;
    for (const auto& file : written) last[file.path.native()] = file.sha1;
    NativesRecord record{.jars = std::move(*list), .files = {last.begin(), last.end()}};
    launch.stamps().set_natives(launch.folders.natives, std::move(record));
}

}  // namespace ruvo::launch
