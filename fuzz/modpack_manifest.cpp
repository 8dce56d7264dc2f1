// The two modpack manifest readers: a manifest that reads writes back to text that reads to the
// same record.

#include "core/json/json.hpp"
#include "core/json/record_codec.hpp"
#include "fuzz_support.hpp"
#include "mods/modpack_manifest_records.hpp"

namespace mods = ruvo::mods;
using ruvo::fuzz::require;

namespace {

// The reader comes in as a function pointer, so both manifest kinds share one check. The input is
// never compared with the output, as its spacing may differ; the first written text is the
// reference for the second.
template <class Manifest>
void check_round_trip(std::string_view text, ruvo::Result<Manifest> (*read)(std::string_view), std::string_view name) {
    auto manifest = read(text);
    if (!manifest) return;
    const std::string written = ruvo::json::write_record_compact(*manifest);
    auto again = read(written);
    // The detail is built before require runs, so the error may be taken only when the second read
    // failed.
    require(again.has_value(), name, again ? std::string_view{} : std::string_view(again.error()));
    require(ruvo::json::write_record_compact(*again) == written, name, written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = ruvo::fuzz::as_text(data, size);
    check_round_trip<mods::MrIndex>(text, mods::read_modrinth_index, "modrinth index");
    check_round_trip<mods::CfManifest>(text, mods::read_curseforge_manifest, "curseforge manifest");
    return 0;
}
