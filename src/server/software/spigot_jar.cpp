/*
 * Decides whether a JAR holds a Spigot server for one exact Minecraft version, reading the zip
 * without unpacking it to disk. The read_ functions open the outer archive and look for the
 * server's main class; if it is absent, they take the first nested JAR and pass its bytes to the
 * check_ functions. Those test one archive by its main class and the id in version.json. Success
 * carries no value, and failure carries a text or the zip reader's error.
 */
#include "server/software/spigot_jar.hpp"

#include <nlohmann/json.hpp>

#include "core/zip/archive.hpp"

namespace ruvo::server::software {

namespace {

constexpr std::string_view spigot_main_class = "org/bukkit/craftbukkit/Main.class";
constexpr std::string_view nested_prefix = "META-INF/versions/";

// The folders in between do not matter: both "META-INF/versions/a.jar" and
// "META-INF/versions/1.21/a.jar" match.
bool is_nested_server(std::string_view name) {
    return name.size() >= 18 && name.starts_with(nested_prefix) && name.ends_with(".jar");
}

// Up to `limit` bytes of the entry; more only shows that there were more.
Result<std::string> read_at_most(const core::zip::Archive& archive, const core::zip::Entry& entry, std::uint64_t limit) {
    auto reader = archive.open_entry(entry);
    if (!reader) return fail(std::move(reader.error()));
    std::string bytes;
    std::string block(65536, '\0');
    while (bytes.size() < limit) {
        // The last request shrinks to what is left, so the result never exceeds the limit: with
        // 8193 and an empty result, 8193 bytes are asked for, not 65536.
        const auto want = std::min<std::uint64_t>(block.size(), limit - bytes.size());
        auto read = reader->read(std::span<char>(block.data(), want));
        if (!read) return fail(std::move(read.error()));
        if (*read == 0) break;
        bytes.append(block.data(), *read);
    }
    return bytes;
}

}  // namespace

Result<void> check_spigot_server(std::string bytes, std::string_view minecraft_version) {
    auto archive = core::zip::Archive::from_bytes(std::move(bytes));
    if (!archive) return fail(std::move(archive.error()));
    return check_spigot_archive(*archive, minecraft_version);
}

Result<void> check_spigot_archive(const core::zip::Archive& archive, std::string_view minecraft_version) {
    if (!archive.find(spigot_main_class)) return fail(std::string(no_spigot_server_text));
    const auto* version_entry = archive.find("version.json");
    if (!version_entry) return fail(std::string(spigot_version_missing_text));
    auto version_json = read_at_most(archive, *version_entry, spigot_version_json_limit);
    if (!version_json) return fail(std::move(version_json.error()));
    // With exceptions off, bad JSON comes back as a discarded value. That includes an object cut
    // off by the size limit before its closing brace.
    const auto parsed = nlohmann::json::parse(*version_json, nullptr, false);
    if (parsed.is_discarded()) return fail(std::string(spigot_version_invalid_text));
    const auto id = parsed.is_object() ? parsed.find("id") : parsed.end();
    // The object and type tests come first, so the id is read as a string only when it is one.
    if (!parsed.is_object() || id == parsed.end() || !id->is_string() || id->get<std::string>() != minecraft_version) {
        return fail(std::string(spigot_wrong_version_text));
    }
    return {};
}

Result<void> read_spigot_jar(std::string bytes, std::string_view minecraft_version) {
    auto archive = core::zip::Archive::from_bytes(std::move(bytes));
    if (!archive) return fail(std::string(spigot_not_jar_text));
    return read_spigot_archive(*archive, minecraft_version);
}

Result<void> read_spigot_jar_file(const std::filesystem::path& jar, std::string_view minecraft_version) {
    auto archive = core::zip::Archive::open(jar);
    if (!archive) return fail(std::string(spigot_not_jar_text));
    return read_spigot_archive(*archive, minecraft_version);
}

Result<void> read_spigot_archive(const core::zip::Archive& archive, std::string_view minecraft_version) {
    if (archive.find(spigot_main_class)) return check_spigot_archive(archive, minecraft_version);
    const core::zip::Entry* nested = nullptr;
    for (const auto& entry : archive.entries()) {
        if (is_nested_server(entry.name)) {
            nested = &entry;
            break;
        }
    }
    if (!nested) return fail(std::string(no_spigot_server_text));
    // One byte over the limit tells "exactly full" from "too large": 268435456 bytes pass,
    // 268435457 are refused.
    auto inner = read_at_most(archive, *nested, spigot_jar_limit + 1);
    if (!inner) return fail(std::move(inner.error()));
    if (inner->size() > spigot_jar_limit) return fail(std::string(bundled_spigot_too_large_text));
    // Goes to the check, not back to read_spigot_archive, so nesting is followed one level deep
    // and no further.
    return check_spigot_server(std::move(*inner), minecraft_version);
}

}  // namespace ruvo::server::software
