#pragma once
// The stamp store's text form, one record a line after a version line:
//   f <device> <inode> <size> <mtime ns> <ctime ns> <sha1> <path>
//   n <natives folder>          then its  j <sha1> <jar>  and  t <sha1> <file>  lines
// Paths come last and run to the end of the line; a path holding a line break is not kept.

#include <string>
#include <string_view>

#include "launch/file_stamps.hpp"

namespace ruvo::launch {

struct FileStampsText {
    static constexpr std::string_view version_line = "ruvo-file-stamps 1";
    static std::string format(const FileStamps& stamps);
    // False for any line that is not exactly one of the forms above; `into` is then partly filled.
    static bool parse(std::string_view text, FileStamps& into);
};

}  // namespace ruvo::launch
