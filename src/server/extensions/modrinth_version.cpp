/*
 * Both readers hand the raw body to the JSON layer, which follows the field records declared with
 * the types.
 */
#include "server/extensions/modrinth_version.hpp"

namespace ruvo::server {

Result<modrinth::Version> read_modrinth_version(std::string_view body) { return json::read_text<modrinth::Version>(body); }

Result<std::vector<modrinth::Version>> read_modrinth_version_list(std::string_view body) {
    return json::read_text<std::vector<modrinth::Version>>(body);
}

}  // namespace ruvo::server
