#pragma once
// The plain text of a pack's description as the pack list shows it: formatting codes and
// control characters gone, white space folded, at most 280 characters and an ellipsis.

#include <cstddef>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace ruvo::resource_packs {

inline constexpr std::size_t max_description_characters = 280;

// A string itself; an array its elements' texts joined; an object its "text" and "extra", else
// its "translate" key as written; anything else nothing.
std::string description_text(const nlohmann::ordered_json& value);

// Drops "§" with the character after it and control characters (tab and line feed turn into
// blanks), folds white space runs into one blank, and cuts long text.
std::string clean_description(std::string_view text);

}  // namespace ruvo::resource_packs
