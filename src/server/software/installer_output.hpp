#pragma once
// What a Java installer prints, cut into console lines: at each line feed, and every 2048 bytes
// of a stretch without one, so a single endless line cannot grow without bound.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ruvo::server::software {

inline constexpr std::size_t installer_line_limit = 2048;

class InstallerLineCutter {
public:
    // The lines ended by these bytes, raw (line feeds left out).
    std::vector<std::string> feed(std::string_view bytes);
    // The unfinished rest, when it holds a byte; the cutter is empty afterwards.
    std::vector<std::string> finish();

private:
    std::string line_;
};

// One raw line as the console shows it: invalid UTF-8 replaced, white space (a CR) trimmed.
std::string installer_console_text(std::string_view raw);

}  // namespace ruvo::server::software
