#pragma once
// The allow-lists of the download providers, as host names of the endpoints record's base
// addresses. Read per call, so a changed record (tests) is seen at once.

#include <string>
#include <vector>

namespace ruvo::core::http {

std::vector<std::string> modrinth_api_hosts();
std::vector<std::string> modrinth_file_hosts();
// The three CurseForge file-delivery hosts; their links redirect between them.
std::vector<std::string> curseforge_file_hosts();
// PaperMC's download API (build lists) and the host it serves build files from.
std::vector<std::string> paper_api_hosts();
std::vector<std::string> paper_file_hosts();
std::vector<std::string> fabric_meta_hosts();
std::vector<std::string> forge_files_hosts();
std::vector<std::string> neoforge_maven_hosts();
// Both Mavens: either project's installer and checksum may be served from either.
std::vector<std::string> installer_hosts();

}  // namespace ruvo::core::http
