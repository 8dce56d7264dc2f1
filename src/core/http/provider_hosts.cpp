/*
 * Turns base addresses of the endpoints record into lists of host names by passing each through
 * provider_host. Each call builds a new vector with one entry for each address it reads, and equal
 * hosts are not merged.
 */
#include "core/http/provider_hosts.hpp"

#include "core/http/endpoints.hpp"
#include "core/http/provider_client.hpp"

namespace ruvo::core::http {

std::vector<std::string> modrinth_api_hosts() { return {provider_host(core::http::endpoints().modrinth_api)}; }

std::vector<std::string> modrinth_file_hosts() { return {provider_host(core::http::endpoints().modrinth_cdn)}; }

std::vector<std::string> curseforge_file_hosts() {
    // The record is taken once into a local, so the three hosts come from the same state of it.
    const auto record = core::http::endpoints();
    return {provider_host(record.curseforge_edge_files), provider_host(record.curseforge_media_files),
            provider_host(record.curseforge_mediafilez_files)};
}

std::vector<std::string> paper_api_hosts() { return {provider_host(core::http::endpoints().paper_api)}; }

std::vector<std::string> paper_file_hosts() { return {provider_host(core::http::endpoints().paper_files)}; }

std::vector<std::string> fabric_meta_hosts() { return {provider_host(core::http::endpoints().fabric_meta)}; }

std::vector<std::string> forge_files_hosts() { return {provider_host(core::http::endpoints().forge_files)}; }

std::vector<std::string> neoforge_maven_hosts() { return {provider_host(core::http::endpoints().neoforge_maven)}; }

std::vector<std::string> installer_hosts() {
    // One local record serves both entries, Forge's Maven first.
    const auto record = core::http::endpoints();
    return {provider_host(record.forge_maven), provider_host(record.neoforge_maven)};
}

}  // namespace ruvo::core::http
