#pragma once
// The per-user key behind data protection: 32 random bytes in a file only this user may read.
// It lives apart from the launcher's data folders, so a copy of those folders does not carry it.

#include <array>
#include <filesystem>

#include "core/result.hpp"

namespace ruvo::platform {

struct UserKey {
    std::array<unsigned char, 32> bytes{};
    UserKey() = default;
    ~UserKey();  // wipes the bytes
    UserKey(const UserKey&) = delete;
    UserKey& operator=(const UserKey&) = delete;
    UserKey(UserKey&& other) noexcept;
    UserKey& operator=(UserKey&&) = delete;
};

// ruvo-secrets/user.key in config_dir() ($XDG_CONFIG_HOME, else ~/.config).
Result<std::filesystem::path> user_key_path();

// Reads the key. With `create`, a missing key is made first (folder 0700, file 0600); when two
// processes race to make it, the first one to put its file in place wins and both use that key.
Result<UserKey> load_user_key(bool create);

}  // namespace ruvo::platform
