#include "core/zip/detail/extra_fields.hpp"

#include <zlib.h>

#include "core/zip/detail/bytes.hpp"
#include "core/zip/detail/signatures.hpp"

namespace ruvo::core::zip::detail {
namespace {

// Calls `visit(id, body)` for each well-formed field; a field cut short ends the walk.
template <class Visit>
void for_each_field(std::string_view extra, Visit visit) {
    FieldReader fields(extra);
    while (fields.remaining() >= 4) {
        const std::uint16_t id = fields.u16();
        const std::uint16_t length = fields.u16();
        const auto body = fields.bytes(length);
        if (fields.short_read()) return;
        visit(id, body);
    }
}

std::optional<std::string> unicode_path(std::string_view body, std::string_view raw_name) {
    if (body.size() < 5 || body[0] != 1) return std::nullopt;
    const std::uint32_t name_crc = load_u32(body, 1);
    // The field is stale when the name was changed by a tool that did not update it.
    const auto actual = crc32(0, reinterpret_cast<const Bytef*>(raw_name.data()),
                              static_cast<uInt>(raw_name.size()));
    if (actual != name_crc) return std::nullopt;
    return std::string(body.substr(5));
}

std::optional<std::int64_t> unix_mtime(std::string_view body) {
    if (body.size() < 5 || (static_cast<unsigned char>(body[0]) & 0x01) == 0) return std::nullopt;
    return static_cast<std::int32_t>(load_u32(body, 1));
}

}  // namespace

bool apply_zip64(std::string_view extra, WideFields& fields) {
    bool complete = fields.size != u32_sentinel && fields.compressed_size != u32_sentinel &&
                    fields.local_header_offset != u32_sentinel;
    for_each_field(extra, [&](std::uint16_t id, std::string_view body) {
        if (id != zip64_extra_id || complete) return;
        FieldReader values(body);
        // Only the fields whose header value is the sentinel are present, in this order.
        for (std::uint64_t* field : {&fields.size, &fields.compressed_size, &fields.local_header_offset}) {
            if (*field != u32_sentinel) continue;
            const std::uint64_t value = values.u64();
            if (values.short_read()) return;
            *field = value;
        }
        complete = true;
    });
    return complete;
}

Extras parse_extras(std::string_view extra, std::string_view raw_name) {
    Extras out;
    for_each_field(extra, [&](std::uint16_t id, std::string_view body) {
        if (id == unicode_path_extra_id && !out.unicode_name) out.unicode_name = unicode_path(body, raw_name);
        if (id == unix_time_extra_id && !out.unix_mtime) out.unix_mtime = unix_mtime(body);
    });
    return out;
}

}  // namespace ruvo::core::zip::detail
