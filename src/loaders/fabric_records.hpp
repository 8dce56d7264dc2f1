#pragma once
// What the Fabric metadata service answers: the loader list of a Minecraft version and the launch
// profile of one loader version. Read strictly: unknown keys skipped, a repeated key an error, the
// array form accepted.

#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"

namespace ruvo::loaders {

struct LoaderInfo {
    std::string version;
    bool stable = false;
    bool operator==(const LoaderInfo&) const = default;
};

constexpr auto json_fields(json::For<LoaderInfo>) {
    return json::record<LoaderInfo>("LoaderInfo", json::field("version", &LoaderInfo::version),
                                    json::field("stable", &LoaderInfo::stable));
}

struct LoaderListEntry {
    LoaderInfo loader;
    bool operator==(const LoaderListEntry&) const = default;
};

constexpr auto json_fields(json::For<LoaderListEntry>) {
    return json::record<LoaderListEntry>("LoaderListEntry", json::field("loader", &LoaderListEntry::loader));
}

struct FabricLibrary {
    std::string name;  // maven coordinate
    std::string url;   // repository base
    // When the profile carries one, the file must match it.
    std::optional<std::string> sha1;
    bool operator==(const FabricLibrary&) const = default;
};

constexpr auto json_fields(json::For<FabricLibrary>) {
    return json::record<FabricLibrary>("FabricLibrary", json::field("name", &FabricLibrary::name),
                                       json::field("url", &FabricLibrary::url),
                                       json::field("sha1", &FabricLibrary::sha1).omit_if_none());
}

struct FabricProfile {
    std::string main_class;
    std::vector<FabricLibrary> libraries;
    bool operator==(const FabricProfile&) const = default;
};

constexpr auto json_fields(json::For<FabricProfile>) {
    return json::record<FabricProfile>("FabricProfile", json::field("mainClass", &FabricProfile::main_class),
                                       json::field("libraries", &FabricProfile::libraries).or_empty());
}

}  // namespace ruvo::loaders
