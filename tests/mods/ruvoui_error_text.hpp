#pragma once
// The error text of a result, empty on success (std::expected of g++ 12 has no error_or).

#include <string>

#include "core/result.hpp"

namespace ruvo::mods::ruvoui_test {

template <class T>
std::string error_text(const Result<T>& result) {
    return result ? std::string() : result.error();
}

}  // namespace ruvo::mods::ruvoui_test
