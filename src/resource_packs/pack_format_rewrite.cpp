/*
 * Rewrites the format a pack declares. set_pack_format_in_mcmeta works on the JSON text alone;
 * copy_zip_pack_with_format walks the source archive's entries in their own order and passes each
 * to copy_entry, which adds folders as such, streams ordinary files and sends only the root
 * pack.mcmeta through the JSON rewrite. One writer is shared by the whole copy, so each entry has
 * to be finished before the next one starts.
 */
#include "resource_packs/pack_format_rewrite.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/zip/archive.hpp"
#include "resource_packs/bounded_read.hpp"
#include "resource_packs/pack_entry_names.hpp"

namespace ruvo::resource_packs {

namespace fs = std::filesystem;

namespace pack_format_rewrite_detail {

constexpr std::string_view mcmeta_byte_order_mark = "\xEF\xBB\xBF";
constexpr std::int32_t last_ranged_format = 64;  // from 65 on, packs declare min/max_format

Result<void> stream_entry(const core::zip::Archive& archive, const core::zip::Entry& entry,
                          core::zip::Writer& writer, const std::string& name) {
    auto reader = archive.open_entry(entry);
    if (!reader) return fail(reader.error());
    auto options = pack_entry_options;
    options.size_hint = entry.size;
    if (auto started = writer.start_entry(name, options); !started) return started;
    // The content passes through in pieces of at most 64 KiB, so this buffer does not grow with
    // the entry; a read of 0 bytes marks its end.
    std::array<char, 65536> buffer;
    for (;;) {
        auto got = reader->read(buffer);
        if (!got) return fail(got.error());
        if (*got == 0) break;
        if (auto written = writer.write({buffer.data(), *got}); !written) return written;
    }
    return writer.finish_entry();
}

Result<void> copy_entry(const core::zip::Archive& archive, const core::zip::Entry& entry, core::zip::Writer& writer,
                        std::int32_t format) {
    std::string name = entry.name;
    std::ranges::replace(name, '\\', '/');
    // The check runs after the slashes are turned, so it judges the name that will be written. A
    // name such as "textures\" has become "textures/" by now and counts as a folder below.
    if (!is_safe_copied_entry_name(name)) return fail(unsafe_pack_path_error(name));
    if (name.ends_with('/')) return writer.add_directory(name, pack_entry_options);
    if (name != "pack.mcmeta") return stream_entry(archive, entry, writer, name);
    auto reader = archive.open_entry(entry);
    if (!reader) return fail(reader.error());
    auto document = read_entry_bounded(*reader, pack_mcmeta_read_limit);
    if (!document) return fail(document.error());
    auto rewritten = set_pack_format_in_mcmeta(*document, format);
    if (!rewritten) return fail(rewritten.error());
    return writer.add(name, *rewritten, pack_entry_options);
}

}  // namespace pack_format_rewrite_detail

using namespace pack_format_rewrite_detail;

Result<std::string> set_pack_format_in_mcmeta(std::string_view document, std::int32_t format) {
    if (document.starts_with(mcmeta_byte_order_mark)) document.remove_prefix(mcmeta_byte_order_mark.size());
    nlohmann::json root;
    try {
        root = nlohmann::json::parse(document);
    } catch (const nlohmann::json::exception& error) {
        return fail(std::string("pack.mcmeta: ") + error.what());
    }
    // contains() has to come before root["pack"], because operator[] on a non-const object would
    // insert a missing key as null.
    if (!root.is_object() || !root.contains("pack") || !root["pack"].is_object()) {
        return fail("pack.mcmeta has no pack section.");
    }
    auto& pack = root["pack"];
    // pack_format is written in both cases. Format 64 then gets supported_formats from 64 to 64,
    // while 65 gets min_format and max_format of 65. The pack section's other keys, such as its
    // description, stay.
    pack["pack_format"] = format;
    if (format <= last_ranged_format) {
        pack["supported_formats"] = {{"min_inclusive", format}, {"max_inclusive", format}};
        pack.erase("min_format");
        pack.erase("max_format");
    } else {
        pack["min_format"] = format;
        pack["max_format"] = format;
        pack.erase("supported_formats");
    }
    // strict throws on invalid UTF-8, and this call is outside the try block; the parser has
    // already refused such text, so the strings here can be written.
    return root.dump(2, ' ', false, nlohmann::json::error_handler_t::strict);
}

Result<void> copy_zip_pack_with_format(const fs::path& source, const fs::path& destination, std::int32_t format) {
    // The source is opened first, so an unreadable pack fails before any folder or file is
    // created.
    auto archive = core::zip::Archive::open(source);
    if (!archive) return fail(archive.error());
    if (destination.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(destination.parent_path(), ec);
        if (ec) return os_error(ec.value());
    }
    auto writer = core::zip::Writer::create(destination);
    if (!writer) return fail(writer.error());
    for (const auto& entry : archive->entries()) {
        if (auto copied = copy_entry(*archive, entry, *writer, format); !copied) return copied;
    }
    return writer->finish();
}

}  // namespace ruvo::resource_packs
