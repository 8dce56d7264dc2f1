#pragma once
// Where a new server overview window goes: on a monitor other than the main window's when there
// is one, 640 × 700 logical pixels shrunk to fit the work area, centred in it.

#include <cstdint>
#include <optional>
#include <vector>

#include "core/app_handle.hpp"

namespace ruvo::server {

struct OverviewPlacement {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double scale = 1;  // as the monitor reports it

    bool operator==(const OverviewPlacement&) const = default;
};

struct ScreenPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const ScreenPosition&) const = default;
};

// The index of the monitor to use among `available`, or none for an empty list.
std::optional<std::size_t> pick_overview_monitor(const std::vector<ScreenPosition>& available,
                                                 std::optional<ScreenPosition> primary,
                                                 std::optional<ScreenPosition> current);

std::optional<OverviewPlacement> overview_placement(const std::optional<core::MonitorInfo>& monitor);

struct OverviewMinimum {
    double width = 420;
    double height = 360;
    bool operator==(const OverviewMinimum&) const = default;
};

// The smallest inner size in logical pixels: never above what the placement gives.
OverviewMinimum overview_minimum_size(const std::optional<OverviewPlacement>& placement);

}  // namespace ruvo::server
