// The web process paints on the CPU when the only GL is a software one, unless the user chose.

#include <fstream>

#include <gtest/gtest.h>

#include "shell/desktop/software_painting.hpp"
#include "support/temp_dir.hpp"

namespace ruvo::test {
namespace {

using shell::desktop::PaintingInputs;

// One row of the table; the name is printed when its expectation fails.
struct PaintingCase {
    const char* name;
    PaintingInputs inputs;
    bool cpu;
};

TEST(SoftwarePainting, FollowsTheGpuAndTheUsersChoice) {
    // The rows work in pairs. No GPU, or software GL asked for, expects CPU painting, but the same
    // inputs with cpu_rendering set expect false, because the user's setting takes precedence over
    // the detection.
    const PaintingCase cases[] = {
        {"a GPU", {.render_node = true}, false},
        {"no GPU", {.render_node = false}, true},
        {"software GL asked for beside a GPU", {.render_node = true, .always_software = "1"}, true},
        {"software GL turned off", {.render_node = true, .always_software = "0"}, false},
        {"the user's own choice without a GPU", {.render_node = false, .cpu_rendering = "0"}, false},
        {"the user's own choice with software GL", {.render_node = true, .always_software = "1", .cpu_rendering = ""}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::desktop::paint_on_cpu(c.inputs), c.cpu) << c.name;
}

// The folder fills up step by step, so each check differs from the one before by a single file.
// These are ordinary files, so the answer cannot depend on a working device.
TEST(SoftwarePainting, ARenderNodeIsAGpuACardAloneIsNot) {
    TempDir dri;
    EXPECT_FALSE(shell::desktop::has_render_node(dri.path() / "missing"));
    // The temporary stream closes at the end of the statement, so the file exists before the next
    // check.
    std::ofstream(dri.path() / "card0").put('\n');
    EXPECT_FALSE(shell::desktop::has_render_node(dri.path()));
    std::ofstream(dri.path() / "renderD128").put('\n');
    EXPECT_TRUE(shell::desktop::has_render_node(dri.path()));
}

}  // namespace
}  // namespace ruvo::test
