// The memory record: the probe's text, /proc/meminfo, and the heap sizes derived from the total.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "settings/system_info.hpp"

namespace ruvo::settings {
namespace {

// Follows the output of the probe from text to record. Bytes become whole gigabytes rounded down,
// with at least 1; the maximum is half of that and the recommendation a quarter, each at least 2.
// One byte short of 16 GB gives 15, then 7 and 3.
TEST(SystemInfo, DerivesTheHeapSizesFromTheProbesOutput) {
    // Whitespace around the number and a single plus sign are accepted. Text that is no number, is
    // negative or does not fit in 64 bits gives a total of 8, and so {8, 4, 2, 2}.
    const struct {
        const char* output;
        SystemInfo expected;
    } cases[] = {
        {"17179869184", {16, 8, 4, 2}},
        {"6442450944", {6, 3, 2, 2}},
        {"4294967296", {4, 2, 2, 2}},
        {"536870912", {1, 2, 2, 2}},
        {"17179869183", {15, 7, 3, 2}},
        {"+17179869184\r\n", {16, 8, 4, 2}},
        {"  34359738368  ", {32, 16, 8, 2}},
        {"-1", {8, 4, 2, 2}},
        {"lots", {8, 4, 2, 2}},
        {"", {8, 4, 2, 2}},
        {"+", {8, 4, 2, 2}},
        {"++1073741824", {8, 4, 2, 2}},
        {"18446744073709551616", {8, 4, 2, 2}},
        {"18446744073709551615", {17179869183, 4294967295, 4294967295, 2}},
        {"1 073741824", {8, 4, 2, 2}},
    };
    for (const auto& c : cases) {
        // For the largest 64-bit number the total is 17179869183. Half of it is more than 32 bits
        // hold and stops at 4294967295, while a quarter rounds down to just that number.
        EXPECT_EQ(system_info_for_total(total_ram_gb_from_output(c.output)), c.expected) << c.output;
    }
}

// The MemTotal line may stand anywhere and need not end in a line break. Its figure is multiplied
// by 1024, so 4194304 kB gives 4294967296 bytes. A different unit, a missing number or a product
// beyond 64 bits gives no value.
TEST(SystemInfo, ReadsTheTotalFromMeminfo) {
    const struct {
        const char* text;
        std::optional<std::uint64_t> bytes;
    } cases[] = {
        {"MemTotal:       16318128 kB\nMemFree:          123 kB\n", 16318128ull * 1024},
        {"MemFree: 1 kB\nMemTotal: 4194304 kB", 4294967296ull},
        {"MemFree: 1 kB\n", std::nullopt},
        {"MemTotal: 12 MB\n", std::nullopt},
        {"MemTotal: kB\n", std::nullopt},
        {"MemTotal: 18446744073709551615 kB\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(meminfo_total_bytes(c.text), c.bytes) << c.text;
}

TEST(SystemInfo, IsOneRecordForTheWholeProcess) {
    // Sized before the threads start, so the vector never reallocates while they hold references
    // to its slots. Each thread writes a slot of its own.
    std::vector<const SystemInfo*> seen(8);
    std::vector<std::thread> threads;
    for (auto& slot : seen) threads.emplace_back([&slot] { slot = &system_info(); });
    // The slots may be read only after the joins, which order the writes of the threads before the
    // checks.
    for (auto& thread : threads) thread.join();
    for (const auto* info : seen) EXPECT_EQ(info, seen.front());
    // The machine running the tests has a real total, so this is the probe's and not the fallback.
    EXPECT_EQ(*seen.front(), system_info_for_total(read_total_ram_gb()));
    EXPECT_GE(seen.front()->total_ram_gb, 1u);
}

TEST(SystemInfo, WritesTheFourKeysInOrder) {
    EXPECT_EQ(serialize_system_info({16, 8, 4, 2}),
              R"({"total_ram_gb":16,"max_ram_gb":8,"recommended_ram_gb":4,"min_ram_gb":2})");
}

}  // namespace
}  // namespace ruvo::settings
