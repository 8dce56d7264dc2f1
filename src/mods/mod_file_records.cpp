/*
 * Tests a jar name by lower-casing a copy, so matching ignores ASCII case.
 */
#include "mods/mod_file_records.hpp"

#include "core/text/utf8.hpp"

namespace ruvo::mods {

bool is_ruvoui_jar_name(std::string_view name) {
    const std::string lower = core::to_lower_ascii(name);
    return lower.starts_with("ruvoui") && lower.ends_with(".jar");
}

}  // namespace ruvo::mods
