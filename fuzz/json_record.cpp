// The strict JSON record reader on the records the launcher reads most (game versions, the
// version list, asset indexes, loader profiles, installer side data) and on a bare tree. What
// reads must write back to text that reads to the same record.

#include <nlohmann/json.hpp>

#include "core/json/json.hpp"
#include "core/json/record_codec.hpp"
#include "fuzz_support.hpp"
#include "versions/records/version.hpp"

namespace {

template <class Record>
void check_round_trip(std::string_view text, std::string_view record_name) {
    auto first = ruvo::json::read_text<Record>(text);
    if (!first) return;
    const std::string written = ruvo::json::write_record_compact(*first);
    auto second = ruvo::json::read_text<Record>(written);
    ruvo::fuzz::require(second.has_value(), record_name, second ? std::string_view{} : std::string_view(second.error()));
    ruvo::fuzz::require(ruvo::json::write_record_compact(*second) == written, record_name, written);
    // The pretty form is what stores write to disk.
    auto pretty = ruvo::json::read_text<Record>(ruvo::json::write_record_pretty(*first));
    ruvo::fuzz::require(pretty && ruvo::json::write_record_compact(*pretty) == written, record_name, "pretty form");
}

void check_tree(std::string_view text) {
    auto tree = ruvo::json::read_text<nlohmann::ordered_json>(text);
    if (!tree) return;
    const std::string written = ruvo::json::dump_compact(*tree);
    auto again = ruvo::json::read_text<nlohmann::ordered_json>(written);
    ruvo::fuzz::require(again.has_value(), "tree", again ? std::string_view{} : std::string_view(again.error()));
    ruvo::fuzz::require(*again == *tree && ruvo::json::dump_compact(*again) == written, "tree", written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = ruvo::fuzz::as_text(data, size);
    check_tree(text);
    check_round_trip<ruvo::versions::VersionDetails>(text, "VersionDetails");
    check_round_trip<ruvo::versions::VersionManifest>(text, "VersionManifest");
    check_round_trip<ruvo::versions::AssetIndexData>(text, "AssetIndexData");
    check_round_trip<ruvo::versions::LoaderVersionJson>(text, "LoaderVersionJson");
    check_round_trip<ruvo::versions::SidedData>(text, "SidedData");
    return 0;
}
