#pragma once
// The process's time zone set for one scope, and what it was put back after.

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace ruvo::test {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (previous_) ::setenv("TZ", previous_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> previous_;
};

// Zones whose clocks differ from UTC in both directions, with their daylight-saving changes
// spelled out (no zone files needed), and UTC itself.
inline constexpr const char* zones_around_utc[] = {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0"};

}  // namespace ruvo::test
