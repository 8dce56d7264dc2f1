#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it at the end.

#include <deque>
#include <filesystem>
#include <initializer_list>
#include <utility>
#include <vector>
#include <string>
#include <string_view>
#include <system_error>

#include <gtest/gtest.h>

namespace ruvo::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    // Writes `content` to `relative` under the folder, creating parent folders.
    std::filesystem::path write(std::string_view relative, std::string_view content) const;
    // Reads a whole file as bytes.
    static std::string read(const std::filesystem::path& file);

private:
    std::filesystem::path path_;
};

// The names of the entries right inside a folder, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder);

// A test fixture that owns a TempDir.
class TempDirTest : public ::testing::Test {
protected:
    TempDir temp;
};

// Sets an environment variable for the lifetime of the object, restoring the old value after.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const char* value);  // nullptr unsets
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_old_ = false;
    std::string old_;
};

// Several ScopedEnv at once: {{"HOME", "/h"}, {"APPDATA", nullptr}} sets one and unsets the other.
class ScopedEnvSet {
public:
    ScopedEnvSet(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const auto& [name, value] : values) vars_.emplace_back(name, value);
    }

private:
    std::deque<ScopedEnv> vars_;  // a deque, because ScopedEnv cannot move
};

// Makes `folder` the process's working folder for the lifetime of the object, then the old one
// again: for showing that a relative path is not looked up there.
class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const std::filesystem::path& folder)
        : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~ScopedWorkingFolder() {
        std::error_code ignored;
        std::filesystem::current_path(old_, ignored);
    }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

private:
    std::filesystem::path old_;
};

}  // namespace ruvo::test
