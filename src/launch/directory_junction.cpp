// The Linux form of the folder junction: a symbolic link made directly, never through a shell.

#include <system_error>

#include <fmt/format.h>

#include "launch/mods_link.hpp"

namespace ruvo::launch {

namespace fs = std::filesystem;

namespace junction_detail {

// Kept from the command-interpreter form, so such folders still take the managed copy.
Result<void> refuse_unlinkable(const std::string& text) {
    if (text.find_first_of("\"%") == std::string::npos) return {};
    return fail(fmt::format("This folder path can't be linked because it contains \" or %: {}", text));
}

}  // namespace junction_detail

Result<void> create_directory_junction(const fs::path& link, const fs::path& target) {
    const std::string link_text = link.string();
    if (auto refused = junction_detail::refuse_unlinkable(link_text); !refused) return refused;
    if (auto refused = junction_detail::refuse_unlinkable(target.string()); !refused) return refused;

    const std::string failed = fmt::format("mklink /J failed for {}", link_text);
    std::error_code ec;
    // A junction always names an absolute folder; a relative symbolic link would instead be read
    // from the link's own folder.
    const fs::path absolute_target = fs::absolute(target, ec);
    if (ec) return fail(os_error_text(ec.value()));
    fs::create_directory_symlink(absolute_target, link, ec);
    if (ec) return fail(failed);
    if (!fs::exists(link, ec)) {
        fs::remove(link, ec);  // the dangling link just made; nothing else is at that name
        return fail(failed);
    }
    return {};
}

}  // namespace ruvo::launch
