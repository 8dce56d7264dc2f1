#pragma once
// The updater's configuration: the release channels on the update host (whose address is the
// endpoints record's `update_host`), the key that release signatures must carry, and the build
// this launcher installs.

#include <string>
#include <string_view>

#include "core/product.hpp"

namespace ruvo::update {

inline constexpr std::string_view stable_channel_path = "/api/update-stable.php";
inline constexpr std::string_view beta_channel_path = "/api/update-beta.php";

// Base64 of the release-signing key's minisign public-key file (its comment line and key line).
inline constexpr std::string_view release_public_key =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgOUY4NDU1N0JBRkNCNTkxOApSV1FZV2N1dmUxV0VuK1I5M05zZFZEZGwzdmlk"
    "cndBd0plenhnaERBbml4ak9tY3c2Q3VuQ1g5WAo=";

// The key of a release notice's "platforms" that names this launcher's build.
inline constexpr std::string_view release_target = "linux-x86_64";

struct UpdaterSettings {
    std::string public_key{release_public_key};  // base64, as above
    std::string target{release_target};
    std::string current_version{core::product_version};  // what a release must be newer than
};

}  // namespace ruvo::update
