/*
 * Works out where the overview window goes, using numbers alone and no window calls. A monitor is
 * picked by index from a list of positions, its work area and scale give a physical size and
 * position, and these give the minimum size in logical pixels. Missing monitors and unusable
 * scales fall back to defaults instead of failing.
 */
#include "server/state/overview_placement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ruvo::server {

namespace {

constexpr double overview_width = 640;
constexpr double overview_height = 700;

// The smaller of the scaled size and the work area less a margin, at least 1.
std::uint32_t fitted_length(double logical, double scale, std::uint32_t work, std::uint32_t margin) {
    const double scaled = std::round(logical * scale);  // halves away from zero
    // Comparing before subtracting keeps the unsigned value from wrapping when the work area is
    // smaller than the margin.
    const std::uint32_t room = std::max<std::uint32_t>(work > margin ? work - margin : 0, 1);
    // The minimum is taken before the cast, so a huge scale cannot overflow it. For 700 at scale
    // 1.5 and a work height of 1040 less 96, the scaled 1050 is cut to 944.
    return static_cast<std::uint32_t>(std::min(scaled, static_cast<double>(room)));
}

std::int32_t centred(std::int32_t origin, std::uint32_t work, std::uint32_t length) {
    const std::int64_t offset = work > length ? (work - length) / 2 : 0;
    // The sum is 64-bit, so an origin near the 32-bit limit is clamped instead of overflowing.
    return static_cast<std::int32_t>(
        std::min<std::int64_t>(origin + offset, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// Monitors are told apart by position alone. With the primary at (0,0) and others at (1920,0) and
// (3840,0), a current monitor at (3840,0) gives 2, while a current one at (0,0) gives 1, the first
// that is not primary. Without a primary, the current one is avoided instead.
std::optional<std::size_t> pick_overview_monitor(const std::vector<ScreenPosition>& available,
                                                 std::optional<ScreenPosition> primary,
                                                 std::optional<ScreenPosition> current) {
    if (available.empty()) return std::nullopt;
    auto first_where = [&](auto&& keep) -> std::optional<std::size_t> {
        const auto found = std::ranges::find_if(available, keep);
        if (found == available.end()) return std::nullopt;
        return static_cast<std::size_t>(found - available.begin());
    };
    if (primary) {
        if (current && *current != *primary) {
            if (auto same = first_where([&](const ScreenPosition& p) { return p == *current; })) return same;
        }
        return first_where([&](const ScreenPosition& p) { return p != *primary; }).value_or(0);
    }
    if (current) return first_where([&](const ScreenPosition& p) { return p != *current; }).value_or(0);
    return 0;
}

std::optional<OverviewPlacement> overview_placement(const std::optional<core::MonitorInfo>& monitor) {
    if (!monitor) return std::nullopt;
    const double scale = std::isfinite(monitor->scale) && monitor->scale > 0 ? monitor->scale : 1;
    const auto& work = monitor->work_area;
    const auto width = fitted_length(overview_width, scale, work.width, 72);
    const auto height = fitted_length(overview_height, scale, work.height, 96);
    return OverviewPlacement{.x = centred(work.x, work.width, width),
                             .y = centred(work.y, work.height, height),
                             .width = width,
                             .height = height,
                             .scale = monitor->scale};
}

OverviewMinimum overview_minimum_size(const std::optional<OverviewPlacement>& placement) {
    if (!placement) return {};
    auto limit = [&](double wanted, std::uint32_t length) {
        // Turns physical pixels back into logical ones: a width of 600 at scale 2 gives 300, which
        // replaces the wanted 420. A scale of 0 gives infinity, so the wanted value stays.
        const double quotient = length / placement->scale;
        // A scale of 0 or below, or none at all, says nothing about the room.
        return std::isnan(quotient) || quotient <= 0 ? wanted : std::min(wanted, quotient);
    };
    return {limit(420, placement->width), limit(360, placement->height)};
}

}  // namespace ruvo::server
