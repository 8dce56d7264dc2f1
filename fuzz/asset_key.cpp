// The asset key of a request path: it names a key of the asset table's shape whatever the path
// holds, and a key is its own key.

#include "config/asset_serving.hpp"
#include "fuzz_support.hpp"

using ruvo::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = ruvo::fuzz::as_text(data, size);
    const std::string key = ruvo::config::asset_key(path);
    require(key.starts_with('/'), "a key begins with /", key);
    require(key == "/" || !key.ends_with('/'), "a key does not end with /", key);
    require(key.find('\\') == std::string::npos, "no backslash in a key", key);
    require(key.find("//") == std::string::npos, "no empty segment", key);
    require(key.find("/./") == std::string::npos && !key.ends_with("/."), "no . segment", key);
    require(ruvo::config::asset_key(key) == key, "a key is its own key", key);
    return 0;
}
