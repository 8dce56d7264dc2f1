#pragma once
// The error text of a Result, for comparing refusals in one expression.

#include <string>

#include "core/result.hpp"

namespace ruvo::test {

// The error, or "(success)" when there is none, so that a success never equals an expected text.
template <class T>
std::string error_of(const Result<T>& result) {
    return result ? std::string("(success)") : result.error();
}

}  // namespace ruvo::test
