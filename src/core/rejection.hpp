#pragma once
// A command body that refuses with a JSON value instead of a text (a failed launch hands the
// page a whole record). The page's call then rejects with that value as it stands.

#include <expected>
#include <string>

namespace ruvo::core {

struct Rejection {
    std::string json;  // compact JSON text
};

template <class T>
using Rejectable = std::expected<T, Rejection>;

inline std::unexpected<Rejection> reject_json(std::string json) {
    return std::unexpected<Rejection>(Rejection{std::move(json)});
}

}  // namespace ruvo::core
