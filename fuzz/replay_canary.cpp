// A target that breaks on one input. Its replay must fail: if it passed, a crash input kept in
// fuzz/regressions would pass unseen too (a driver that swallows aborts, inputs not handed on).

#include <cstddef>
#include <cstdint>

#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ruvo::fuzz::require(ruvo::fuzz::as_text(data, size) != "break", "canary refuses its regression input");
    return 0;
}
