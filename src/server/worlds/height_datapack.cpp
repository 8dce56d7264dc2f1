/*
 * Writes a datapack into a world that overrides the overworld's build range. The dimension type
 * and the pack format are both taken from the installed server, so the pack fits that server's
 * version. All input is read and checked before the first folder is created, so a failure there
 * leaves the world untouched.
 */
#include "server/worlds/height_datapack.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <system_error>

#include "core/json/json.hpp"
#include "server/files/server_json.hpp"
#include "server/worlds/server_jar_data.hpp"

namespace ruvo::server {

namespace {

using DatapackJson = nlohmann::ordered_json;

// Gives nothing for a null pointer, a fraction or a non-number, which lets pack_formats chain
// lookups without testing each step.
std::optional<std::int64_t> pack_int64(const DatapackJson* value) {
    if (!value || !value->is_number_integer()) return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto wide = value->get<std::uint64_t>();
        // is_number_integer is also true for unsigned values, and one above the signed maximum
        // would turn negative in the cast.
        if (wide > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return std::int64_t(wide);
    }
    return value->get<std::int64_t>();
}

// The pointer leads into the object passed in, so it is valid only while that object lives
// unchanged.
const DatapackJson* pack_member(const DatapackJson& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// Keys in ascending byte order at every level.
DatapackJson keys_in_byte_order(const DatapackJson& value) {
    if (value.is_array()) {
        DatapackJson out = DatapackJson::array();
        for (const auto& element : value) out.push_back(keys_in_byte_order(element));
        return out;
    }
    if (!value.is_object()) return value;
    std::vector<std::string> keys;
    for (const auto& [key, ignored] : value.items()) keys.push_back(key);
    std::ranges::sort(keys);
    // ordered_json keeps insertion order, so inserting by the sorted list fixes the order of the
    // output.
    DatapackJson out = DatapackJson::object();
    for (const auto& key : keys) out[key] = keys_in_byte_order(value.at(key));
    return out;
}

// The single number goes to pack_format; supported may be a number or an array and fills both
// min_format and max_format.
struct PackFormats {
    std::int64_t pack_format;
    DatapackJson supported;
};

// Tries data_major, then data as a number, then the first element of data as an array. A
// data_major of 88 with data_minor 1 gives 88 and [88, 1]; a plain data of 48 gives 48 and 48.
Result<PackFormats> pack_formats(const DatapackJson& version) {
    const DatapackJson* pack = pack_member(version, "pack_version");
    const DatapackJson* data = pack ? pack_member(*pack, "data") : nullptr;
    std::optional<std::int64_t> format = pack_int64(pack ? pack_member(*pack, "data_major") : nullptr);
    if (!format) format = pack_int64(data);
    if (!format && data && data->is_array() && !data->empty()) format = pack_int64(&data->front());
    if (!format) return fail("The installed server's datapack version is unavailable.");
    const DatapackJson* major = pack_member(*pack, "data_major");
    if (major && major->is_number()) {
        // A missing or non-integer minor counts as 0.
        const auto minor = pack_int64(pack_member(*pack, "data_minor"));
        return PackFormats{*format, DatapackJson::array({*format, minor.value_or(0)})};
    }
    // data cannot be null here: with no numeric data_major, the format found above must have come
    // from it.
    return PackFormats{*format, *data};
}

}  // namespace

Result<void> write_world_height_datapack(const std::filesystem::path& server_dir, const std::filesystem::path& world_dir,
                                         std::int32_t min_y, std::int32_t height) {
    // These values are the default range, for which no pack is needed.
    if (min_y == -64 && height == 384) return {};
    auto dimension_bytes = read_server_asset(server_dir, "data/minecraft/dimension_type/overworld.json");
    if (!dimension_bytes) return fail(std::move(dimension_bytes.error()));
    auto dimension = json::read_text<DatapackJson>(*dimension_bytes);
    if (!dimension) return fail(std::move(dimension.error()));
    if (!dimension->is_object()) return fail("The installed server's overworld dimension type is not a JSON object.");
    (*dimension)["min_y"] = min_y;
    (*dimension)["height"] = height;
    (*dimension)["logical_height"] = height;
    auto version = server_version_json(server_dir);
    if (!version) return fail(std::move(version.error()));
    auto formats = pack_formats(*version);
    if (!formats) return fail(std::move(formats.error()));

    const auto pack_dir = world_dir / height_datapack_folder;
    std::error_code error;
    std::filesystem::create_directories(pack_dir / "data/minecraft/dimension_type", error);
    if (error) return os_error(error.value());
    // These keys are inserted in byte order by hand, since mcmeta does not pass through
    // keys_in_byte_order.
    DatapackJson inner = DatapackJson::object();
    inner["description"] = "RUVO world build height";
    inner["max_format"] = formats->supported;
    inner["min_format"] = formats->supported;
    inner["pack_format"] = formats->pack_format;
    DatapackJson mcmeta = DatapackJson::object();
    mcmeta["pack"] = std::move(inner);
    if (auto written = write_json_value(pack_dir / "pack.mcmeta", mcmeta); !written) return written;
    return write_json_value(pack_dir / "data/minecraft/dimension_type/overworld.json", keys_in_byte_order(*dimension));
}

}  // namespace ruvo::server
