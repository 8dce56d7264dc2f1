#pragma once
// The version metadata document of the official service, as far as the server installer reads
// it. Strict: a missing required key, a repeated key or a number out of range makes the whole
// document unreadable; null counts as absent for the optional records.

#include <cstdint>
#include <optional>
#include <string>

#include "core/json/json.hpp"

namespace ruvo::server {

struct OfficialDownload {
    std::string url;
    std::string sha1;
    std::uint64_t size = 0;
};

struct OfficialDownloads {
    std::optional<OfficialDownload> server;
};

struct OfficialJavaVersion {
    std::uint32_t major_version = 0;
};

struct OfficialMetadata {
    std::string id;
    OfficialDownloads downloads;
    std::optional<OfficialJavaVersion> java_version;
};

constexpr auto json_fields(json::For<OfficialDownload>) {
    using json::field;
    return json::record<OfficialDownload>("Download", field("url", &OfficialDownload::url),
                                          field("sha1", &OfficialDownload::sha1),
                                          field("size", &OfficialDownload::size))
        .object_only();
}

constexpr auto json_fields(json::For<OfficialDownloads>) {
    return json::record<OfficialDownloads>("Downloads", json::field("server", &OfficialDownloads::server))
        .object_only();
}

constexpr auto json_fields(json::For<OfficialJavaVersion>) {
    return json::record<OfficialJavaVersion>("JavaVersion",
                                             json::field("majorVersion", &OfficialJavaVersion::major_version))
        .object_only();
}

constexpr auto json_fields(json::For<OfficialMetadata>) {
    using json::field;
    return json::record<OfficialMetadata>("Metadata", field("id", &OfficialMetadata::id),
                                          field("downloads", &OfficialMetadata::downloads),
                                          field("javaVersion", &OfficialMetadata::java_version))
        .object_only();
}

}  // namespace ruvo::server
