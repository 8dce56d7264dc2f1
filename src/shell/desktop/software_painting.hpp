#pragma once
// How the web process paints. With no GPU, its GL is a software renderer, and painting through
// that emulation costs more CPU and memory than painting on the CPU directly (an idle launcher
// held about 60 MB more); with a GPU, the engine's own choice stands.

#include <filesystem>

namespace ruvo::shell::desktop {

struct PaintingInputs {
    bool render_node = false;                     // a GPU render device (/dev/dri/renderD*)
    const char* always_software = nullptr;        // LIBGL_ALWAYS_SOFTWARE
    const char* cpu_rendering = nullptr;          // WEBKIT_SKIA_ENABLE_CPU_RENDERING, the user's own
};

bool paint_on_cpu(const PaintingInputs& inputs);
bool has_render_node(const std::filesystem::path& dri);

// Sets WEBKIT_SKIA_ENABLE_CPU_RENDERING for the web processes to come; call before GTK starts
// any thread.
void choose_painting();

}  // namespace ruvo::shell::desktop
