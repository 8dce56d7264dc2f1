#pragma once
// The entry of an icon file that stands for the whole icon: the largest picture it holds.

#include <cstdint>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::desktop::detail {

struct IcoEntry {
    std::string_view bytes;  // a whole PNG file, or a bitmap without its file header
    bool png = false;
};

// Picks the entry with the most pixels by the directory (a size byte of 0 means 256), the one
// with more bits per pixel among equals, the first among those.
Result<IcoEntry> largest_ico_entry(std::string_view bytes);

// True when the bytes begin with the PNG signature.
bool starts_like_png(std::string_view bytes);

}  // namespace ruvo::desktop::detail
