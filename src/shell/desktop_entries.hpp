#pragma once
// freedesktop desktop entries in the user's XDG folders: launcher-link handlers (with the
// mimeapps.list default) and start with the session.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace ruvo::shell {

// One argument of an Exec line, quoted by the desktop-entry rules (the value escaping of the
// whole line included), so that the launcher gets it back byte for byte.
std::string quote_exec_argument(std::string_view argument);

struct LinkRegistration {
    std::string identifier;                // "RUVO": names the entry and its description
    std::filesystem::path executable;
    std::vector<std::string> schemes;
    std::filesystem::path data_home;       // $XDG_DATA_HOME
    std::filesystem::path config_home;     // $XDG_CONFIG_HOME
};

// Writes <data_home>/applications/<identifier lower>-links.desktop handling every scheme, and
// makes it the default for each in <config_home>/mimeapps.list, keeping every other line.
// Registering again rewrites the same contents.
Result<void> register_link_schemes(const LinkRegistration& registration);

// The name of the handler entry for an identifier ("ruvo-links.desktop").
std::string link_entry_name(std::string_view identifier);

// Sets `key=value` in the [section] of an INI-style text, adding the section or the key where
// missing and leaving every other line as it was.
std::string set_ini_value(std::string_view text, std::string_view section, std::string_view key, std::string_view value);

// The XDG folders of this user, for the two records above.
Result<std::filesystem::path> xdg_data_home();
Result<std::filesystem::path> xdg_config_home();
// This executable, as the desktop should start it.
Result<std::filesystem::path> current_executable();

}  // namespace ruvo::shell
