/*
 * Supplies fixed data for testing a perfect-hash lookup on paths alone. In such a table the keyed
 * hash of a path picks a displacement pair, and the pair shifts the rest of the hash to the path's
 * slot. The key, the size, the pairs and the paths therefore form one set: a change to one of them
 * without the others sends paths to wrong slots.
 */
#pragma once
// The 87 named paths of the launcher's front-end table, with its hash key and displacement
// pairs: a fixture for the lookup that needs no file contents.

#include <array>
#include <cstdint>
#include <string_view>

#include "config/perfect_hash.hpp"

namespace ruvo::config::test {

// The hash depends on this key, so the pairs below fit no other value.
inline constexpr std::uint64_t part_table_key = 0xe207de9eb6020399ULL;
// Slots are counted over all 88 entries, not over the 87 names listed here. The named paths should
// therefore take 87 different slots and leave exactly one free.
inline constexpr std::size_t part_table_size = 88;  // the 88th entry is an unnamed logo

// A pair is chosen by its position, so the order must stay as it is and repeated pairs such as {0,
// 0} must not be merged. With 18 pairs for 88 entries, about five paths share one pair (88 / 18 is
// 4.9). The double braces are needed because a single pair would let {4, 13} be read as the start
// of the whole inner array.
inline constexpr std::array<DisplacementPair, 18> part_table_pairs = {{
    {4, 13}, {5, 0}, {0, 58}, {0, 0}, {2, 32}, {0, 3}, {0, 1}, {35, 53}, {0, 10},
    {0, 86}, {6, 64}, {0, 66}, {1, 23}, {8, 37}, {0, 1}, {0, 0}, {15, 68}, {10, 79},
}};

// The list is grouped by folder, so a position in it is not a slot number. Each path is hashed
// byte by byte: the leading "/", the case, as in "woosh1.MP3", and the suffix before the extension
// must all stay exact. The count is written out, so one path too many does not compile, but one
// too few would leave an empty view at the end without any error.
inline constexpr std::array<std::string_view, 87> part_named_paths = {
    "/index.html", "/vite.svg",
    "/assets/AntigravityEffect-CbrN9Ui_.js", "/assets/App-AN2NhJX4.js", "/assets/App-Bd6uZOzM.css",
    "/assets/backgroundFrame-Gk15Uvze.js", "/assets/BackgroundSettings-C9HiLoXN.js",
    "/assets/BackgroundSettings-CJEWrpAV.css", "/assets/BallpitEffect-DSM65zOG.js",
    "/assets/BlobCursorEffect-BqtHf6J-.js", "/assets/BlobCursorEffect-Ddc8XLcR.css", "/assets/blue-CLJDAOS6.png",
    "/assets/ColorBendsEffect-DVL2bCiG.js", "/assets/ColorBendsEffect-MbwAvuph.css", "/assets/ColorPicker-YW4pQsSE.js",
    "/assets/createWebGLRendererOrNull-aDOn5Q7v.js", "/assets/CreatorPreview-COgZUbnn.js",
    "/assets/dark-CXXwBXB9.png", "/assets/DotGridEffect-BnUOQxHe.css", "/assets/DotGridEffect-DloX7HYa.js",
    "/assets/FerrofluidEffect-DenC4im0.js", "/assets/FerrofluidEffect-DNpPmzcp.css",
    "/assets/FloatingLinesEffect-C94Va2xY.css", "/assets/FloatingLinesEffect-DakWdyLi.js",
    "/assets/FluidGlassLayer-BVPfWF7T.js", "/assets/GalaxyEffect-Bh0T7MTg.js", "/assets/GalaxyEffect-BiUdpzWO.css",
    "/assets/gpuBudget-tP34ptv8.js", "/assets/HyperspeedEffect-DVHCvdWQ.js", "/assets/HyperspeedEffect-mXtvwiSH.css",
    "/assets/index-DGTMRA01.css", "/assets/index-MDazzPSE.js", "/assets/index-xgxdCp6f.js",
    "/assets/IridescenceEffect-BGSZiRfU.js", "/assets/IridescenceEffect-CIhgKrjw.css",
    "/assets/LightPillarEffect-bJz2KgSV.js", "/assets/LightPillarEffect-BtWKhm7K.css",
    "/assets/LightTunnelEffect-_6pH3iiZ.js", "/assets/LightTunnelEffect-CozbcYtI.css",
    "/assets/LiquidEtherEffect-B-qLzCb1.css", "/assets/LiquidEtherEffect-CGKr8gxa.js",
    "/assets/LocalHostingPanel-CcWH2zIF.js", "/assets/LocalHostingPanel-CYZr3YyP.css", "/assets/ModsPage-Cvoz7xy4.js",
    "/assets/ModsPage-K9qSlEmA.css", "/assets/motionRuntime-pPvhzr87.js", "/assets/ogl-Cp0Q18YJ.js",
    "/assets/options-D-VMPfcH.js", "/assets/ParticleTextEffect-aAJh8EEG.js", "/assets/ParticleTextEffect-jRAG_qkQ.css",
    "/assets/postprocessing-YJBq8qLB.js", "/assets/RippleEffect-CSk8WWJw.js", "/assets/RippleEffect-D1-LmwcF.css",
    "/assets/ServerOverview-C0LLFYbc.js", "/assets/ServerOverview-CWTQc-B9.css", "/assets/SettingsPanel-CNzS2utm.css",
    "/assets/SettingsPanel-rvXcFyTN.js", "/assets/SkinCreator-BRfkTX4a.css", "/assets/SkinCreator-DcnbIYQX.js",
    "/assets/skinview-B2BMM2cT.js", "/assets/SkinViewer3D-CnKyG6aK.css", "/assets/SkinViewer3D-pxBDotb2.js",
    "/assets/three-DZaghQzq.js", "/assets/WarpTextEffect-D1g8hjG3.js", "/assets/WarpTextEffect-TA4KSiku.css",
    "/audio/.gitkeep", "/audio/click1.mp3", "/audio/click2.mp3", "/audio/woosh1.MP3",
    "/reactive-previews/antigravity.jpg", "/reactive-previews/ballpit.jpg", "/reactive-previews/blob-cursor.jpg",
    "/reactive-previews/color-bends.jpg", "/reactive-previews/dot-grid.jpg", "/reactive-previews/ferrofluid.jpg",
    "/reactive-previews/floating-lines.jpg", "/reactive-previews/galaxy.jpg", "/reactive-previews/hyperspeed.jpg",
    "/reactive-previews/iridescence.jpg", "/reactive-previews/light-pillar.jpg", "/reactive-previews/light-tunnel.jpg",
    "/reactive-previews/liquid-ether.jpg", "/reactive-previews/ripple-distortion.jpg", "/reactive/ripple.svg",
    "/videos/.gitkeep", "/videos/manifest.json", "/videos/README.md",
};

}  // namespace ruvo::config::test
