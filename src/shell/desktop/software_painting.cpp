/*
 * Decides from two environment variables and the device folder whether the web processes paint on
 * the CPU, and sets the engine's variable if so.
 */
#include "shell/desktop/software_painting.hpp"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace ruvo::shell::desktop {

bool paint_on_cpu(const PaintingInputs& inputs) {
    if (inputs.cpu_rendering) return false;  // the user chose
    const std::string_view software = inputs.always_software ? inputs.always_software : "";
    // Any other non-empty value, such as "1", asks for software GL and outranks a render node.
    if (!software.empty() && software != "0" && software != "false") return true;
    return !inputs.render_node;
}

bool has_render_node(const std::filesystem::path& dri) {
    std::error_code error;
    // A missing or unreadable folder sets error, so the answer is false.
    for (std::filesystem::directory_iterator entry(dri, error), end; !error && entry != end; entry.increment(error)) {
        if (entry->path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

void choose_painting() {
    const PaintingInputs inputs{.render_node = has_render_node("/dev/dri"),
                                .always_software = std::getenv("LIBGL_ALWAYS_SOFTWARE"),
                                .cpu_rendering = std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING")};
    // The last 0 keeps a value that is already set.
    if (paint_on_cpu(inputs)) ::setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0);
}

}  // namespace ruvo::shell::desktop
