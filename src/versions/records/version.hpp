#pragma once
// The published version metadata as the launcher reads it: the version manifest, a version
// record, an asset index, a mod loader's version record, and three small records other
// subsystems read by the same strict rules. Records are only read, never written back.
//
// Presence: a plain member is required; a std::optional is optional (null reads as absent);
// a member whose table entry has or_value / or_empty is defaulted (null is a wrong type).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json/schema.hpp"
#include "core/result.hpp"
#include "versions/records/library.hpp"

namespace ruvo::versions {

struct ManifestEntry {
    std::string id;
    std::string url;
    std::string sha1;  // of the version record's bytes
    bool operator==(const ManifestEntry&) const = default;
};

struct VersionManifest {
    std::vector<ManifestEntry> versions;
    bool operator==(const VersionManifest&) const = default;
};

// A downloadable file with its digest; it carries no size.
struct FileDownload {
    std::string sha1;
    std::string url;
    bool operator==(const FileDownload&) const = default;
};

struct VersionDownloads {
    FileDownload client;
    bool operator==(const VersionDownloads&) const = default;
};

struct AssetIndexRef {
    std::string id;  // the index is kept as "assets/indexes/{id}.json"
    std::string sha1;
    std::string url;
    bool operator==(const AssetIndexRef&) const = default;
};

struct AssetObject {
    std::string hash;  // SHA-1 of the bytes; also names the stored file and its download
    std::uint64_t size = 0;
    bool operator==(const AssetObject&) const = default;
};

struct AssetIndexData {
    std::map<std::string, AssetObject> objects;  // the order of the document is not kept
    bool operator==(const AssetIndexData&) const = default;
};

struct JavaVersionRef {
    std::optional<std::string> component;
    std::uint32_t major_version = 0;
    bool operator==(const JavaVersionRef&) const = default;
};

// Elements as published: a text, or an object with "rules" and "value". The argument builder
// interprets them.
struct Arguments {
    std::vector<nlohmann::ordered_json> game;
    std::vector<nlohmann::ordered_json> jvm;
    bool operator==(const Arguments&) const = default;
};

struct VersionDetails {
    std::string id;
    std::string type;
    VersionDownloads downloads;
    std::vector<Library> libraries;
    AssetIndexRef asset_index;
    std::string main_class;
    std::optional<std::string> minecraft_arguments;  // the old one-text form of the game arguments
    std::optional<Arguments> arguments;
    std::optional<JavaVersionRef> java_version;
    std::optional<std::string> inherits_from;  // the base version this record extends
    bool operator==(const VersionDetails&) const = default;
};

// Unlike Arguments, either list may be missing.
struct LoaderArguments {
    std::vector<nlohmann::ordered_json> game;
    std::vector<nlohmann::ordered_json> jvm;
    bool operator==(const LoaderArguments&) const = default;
};

struct LoaderVersionJson {
    std::string id;
    std::string main_class;
    std::vector<Library> libraries;
    std::optional<LoaderArguments> arguments;
    std::optional<std::string> minecraft_arguments;
    bool operator==(const LoaderVersionJson&) const = default;
};

// The manifest as the local server's installation of the official server reads it.
struct VersionEntry {
    std::string id;
    std::string type;
    std::string url;
    bool operator==(const VersionEntry&) const = default;
};

struct Manifest {
    std::vector<VersionEntry> versions;
    bool operator==(const Manifest&) const = default;
};

struct NeoForgeVersionList {
    std::vector<std::string> versions;
    bool operator==(const NeoForgeVersionList&) const = default;
};

// One entry of the "data" map of a Forge install profile, client side.
struct SidedData {
    std::string client;
    bool operator==(const SidedData&) const = default;
};

constexpr auto json_fields(json::For<ManifestEntry>) {
    using json::field;
    return json::record<ManifestEntry>("ManifestEntry", field("id", &ManifestEntry::id),
                                       field("url", &ManifestEntry::url), field("sha1", &ManifestEntry::sha1))
        .object_only();
}

constexpr auto json_fields(json::For<VersionManifest>) {
    return json::record<VersionManifest>("VersionManifest", json::field("versions", &VersionManifest::versions))
        .object_only();
}

constexpr auto json_fields(json::For<FileDownload>) {
    using json::field;
    return json::record<FileDownload>("FileDownload", field("sha1", &FileDownload::sha1),
                                      field("url", &FileDownload::url))
        .object_only();
}

constexpr auto json_fields(json::For<VersionDownloads>) {
    return json::record<VersionDownloads>("VersionDownloads", json::field("client", &VersionDownloads::client))
        .object_only();
}

constexpr auto json_fields(json::For<AssetIndexRef>) {
    using json::field;
    return json::record<AssetIndexRef>("AssetIndexRef", field("id", &AssetIndexRef::id),
                                       field("sha1", &AssetIndexRef::sha1), field("url", &AssetIndexRef::url))
        .object_only();
}

constexpr auto json_fields(json::For<AssetObject>) {
    using json::field;
    return json::record<AssetObject>("AssetObject", field("hash", &AssetObject::hash),
                                     field("size", &AssetObject::size).or_value(0))
        .object_only();
}

constexpr auto json_fields(json::For<AssetIndexData>) {
    return json::record<AssetIndexData>("AssetIndexData", json::field("objects", &AssetIndexData::objects))
        .object_only();
}

constexpr auto json_fields(json::For<JavaVersionRef>) {
    using json::field;
    return json::record<JavaVersionRef>("JavaVersionRef", field("component", &JavaVersionRef::component),
                                        field("majorVersion", &JavaVersionRef::major_version))
        .object_only();
}

constexpr auto json_fields(json::For<Arguments>) {
    using json::field;
    return json::record<Arguments>("Arguments", field("game", &Arguments::game), field("jvm", &Arguments::jvm))
        .object_only();
}

constexpr auto json_fields(json::For<VersionDetails>) {
    using json::field;
    using V = VersionDetails;
    return json::record<V>("VersionDetails", field("id", &V::id), field("type", &V::type),
                           field("downloads", &V::downloads), field("libraries", &V::libraries),
                           field("assetIndex", &V::asset_index), field("mainClass", &V::main_class),
                           field("minecraftArguments", &V::minecraft_arguments),
                           field("arguments", &V::arguments), field("javaVersion", &V::java_version),
                           field("inheritsFrom", &V::inherits_from))
        .object_only();
}

constexpr auto json_fields(json::For<LoaderArguments>) {
    using json::field;
    return json::record<LoaderArguments>("LoaderArguments", field("game", &LoaderArguments::game).or_empty(),
                                         field("jvm", &LoaderArguments::jvm).or_empty())
        .object_only();
}

constexpr auto json_fields(json::For<LoaderVersionJson>) {
    using json::field;
    using L = LoaderVersionJson;
    return json::record<L>("LoaderVersionJson", field("id", &L::id), field("mainClass", &L::main_class),
                           field("libraries", &L::libraries).or_empty(), field("arguments", &L::arguments),
                           field("minecraftArguments", &L::minecraft_arguments))
        .object_only();
}

constexpr auto json_fields(json::For<VersionEntry>) {
    using json::field;
    return json::record<VersionEntry>("VersionEntry", field("id", &VersionEntry::id),
                                      field("type", &VersionEntry::type), field("url", &VersionEntry::url))
        .object_only();
}

constexpr auto json_fields(json::For<Manifest>) {
    return json::record<Manifest>("Manifest", json::field("versions", &Manifest::versions)).object_only();
}

constexpr auto json_fields(json::For<NeoForgeVersionList>) {
    return json::record<NeoForgeVersionList>("NeoForgeVersionList",
                                             json::field("versions", &NeoForgeVersionList::versions).or_empty())
        .object_only();
}

constexpr auto json_fields(json::For<SidedData>) {
    return json::record<SidedData>("SidedData", json::field("client", &SidedData::client).or_empty()).object_only();
}

// One read per published document: the document's text in, the record or the reader's error
// ("missing field `downloads` at line 1 column 42") out. No state, no side effects.
Result<VersionManifest> read_version_manifest(std::string_view text);
Result<VersionDetails> read_version_details(std::string_view text);
Result<AssetIndexData> read_asset_index(std::string_view text);
Result<LoaderVersionJson> read_loader_version_json(std::string_view text);
Result<Manifest> read_server_manifest(std::string_view text);
Result<NeoForgeVersionList> read_neoforge_version_list(std::string_view text);
Result<SidedData> read_sided_data(std::string_view text);

}  // namespace ruvo::versions
