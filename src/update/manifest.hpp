#pragma once
// The part of a channel's release notice that the front end shows without checking for an
// update: the offered version and its notes.

#include <optional>
#include <string>

#include "core/json/json.hpp"
#include "core/result.hpp"

namespace ruvo::update {

struct UpdateManifest {
    std::string version;
    std::optional<std::string> notes;  // missing and null alike; written as null

    bool operator==(const UpdateManifest&) const = default;
};

constexpr auto json_fields(json::For<UpdateManifest>) {
    return json::record<UpdateManifest>("UpdateManifest", json::field("version", &UpdateManifest::version),
                                        json::field("notes", &UpdateManifest::notes))
        .object_only();
}

// Reads the channel's notice: none when it answers 204, "Update manifest request failed: 503
// Service Unavailable" for any other status outside 2xx, the HTTP client's text when the request
// fails. Nothing is cached or retried.
Result<std::optional<UpdateManifest>> fetch_update_manifest(bool beta);

}  // namespace ruvo::update
