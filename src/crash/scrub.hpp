#pragma once
// Removes sign-in tokens and user names from texts that leave the machine: the line after an
// "--accessToken" argument, JWT-shaped runs, and the user name inside profile paths
// ("C:\Users\<name>", "/home/<name>", and the current home folder).

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ruvo::crash {

// Every text value of the tree, in place, at any depth; keys, numbers, booleans and nulls stay.
void scrub_json_value(nlohmann::json& value);

// One text; every line feed stays where it was.
std::string scrub_text(std::string_view text);
// The same, with the home folder given (tests); empty: only the fixed rules.
std::string scrub_text(std::string_view text, std::string_view home_folder);
// The same as scrub_text, handed on in pieces of up to 64 KiB as they are ready.
void scrub_text_streamed(std::string_view text, const std::function<void(std::string_view)>& write);

}  // namespace ruvo::crash
