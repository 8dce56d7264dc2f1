#pragma once
// The two icon pictures, drawn at build time by tools/draw_app_icons.cpp.

#include <cstddef>

namespace ruvo::desktop::detail {

extern const unsigned char blue_icon_png[];
extern const std::size_t blue_icon_png_size;
extern const unsigned char dark_icon_png[];
extern const std::size_t dark_icon_png_size;

}  // namespace ruvo::desktop::detail
