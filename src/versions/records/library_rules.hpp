#pragma once
// The two decisions the launch takes from a library record directly: whether it applies on a
// system, and which old-style native jar it supplies there.

#include <optional>
#include <string_view>

#include "versions/records/library.hpp"

namespace ruvo::versions {

// The system name that library rules, natives maps and "natives-{name}" classifiers use for
// the system the launcher runs on.
inline constexpr std::string_view host_os_name = "linux";

// No rules (or an empty list) let the library in; otherwise the last rule that matches the
// system decides, starting from "not allowed". Only os.name counts; the action must be
// exactly "allow".
bool library_allowed(const Library& library, std::string_view os_name);

// The classifier named by natives[os_name] (else "natives-{os_name}") among the downloads'
// classifiers, when the library has both maps and that entry has a url.
std::optional<LibraryArtifact> old_native_artifact(const Library& library, std::string_view os_name);

}  // namespace ruvo::versions
