#pragma once
// What a reader can find at the start of a JSON value, and a number as written.

#include <cstdint>

namespace ruvo::json {

// `bad` means the value could not even be classified; the reader has recorded why.
enum class Kind { null, boolean, number, string, array, object, bad };

// Integers stay integers: only a fraction, an exponent or a magnitude beyond 64 bits
// makes a number floating point. "-0" is the unsigned integer 0.
struct Number {
    enum class Type { unsigned_integer, negative_integer, floating_point };
    Type type = Type::unsigned_integer;
    std::uint64_t unsigned_value = 0;
    std::int64_t negative_value = 0;
    double floating_value = 0.0;
};

}  // namespace ruvo::json
