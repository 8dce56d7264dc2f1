/*
 * Cuts raw installer output into lines and turns each into console text; the unfinished line is
 * carried from one feed to the next until finish hands it out.
 */
#include "server/software/installer_output.hpp"

#include "core/text/utf8.hpp"

namespace ruvo::server::software {

std::vector<std::string> InstallerLineCutter::feed(std::string_view bytes) {
    std::vector<std::string> ended;
    for (const char byte : bytes) {
        if (byte == '\n') {
            ended.push_back(std::move(line_));
            line_.clear();
            continue;
        }
        // Cuts only when a further byte arrives: 2048 bytes and a line feed give one line, with no
        // empty one after it.
        if (line_.size() == installer_line_limit) {
            ended.push_back(std::move(line_));
            line_.clear();
        }
        line_.push_back(byte);
    }
    return ended;
}

std::vector<std::string> InstallerLineCutter::finish() {
    std::vector<std::string> rest;
    if (!line_.empty()) rest.push_back(std::move(line_));
    line_.clear();
    return rest;
}

std::string installer_console_text(std::string_view raw) {
    const auto text = core::decode_utf8_lossy(raw);
    return std::string(core::trim_white_space(text));
}

}  // namespace ruvo::server::software
