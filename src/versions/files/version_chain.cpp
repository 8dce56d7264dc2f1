#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "versions/files/version_loading.hpp"

namespace ruvo::versions {

namespace version_chain_detail {

// A chain that comes back: a -> b -> a.
std::string chain_loop_text(const std::vector<std::string>& ids, const std::string& again) {
    return fmt::format("The base versions of '{}' come back to '{}': {} -> {}", ids.front(), again,
                       fmt::join(ids, " -> "), again);
}

}  // namespace version_chain_detail

// g++ 12 reports Asio's frame allocator and deallocator as a mismatched pair once another
// coroutine of this library is inlined here (a false positive of g++ 12 with coroutine frames).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
boost::asio::awaitable<Result<VersionDetails>> load_version_details(core::http::HttpClient client,
                                                                    const core::AppHandle& app,
                                                                    VersionDetails details,
                                                                    launch::LaunchStop stop) {
    // The chain is walked one level at a time (each level names the next), then folded from
    // the deepest base up.
    std::vector<VersionDetails> chain;
    std::vector<std::string> ids{details.id};
    chain.push_back(std::move(details));
    std::optional<std::string> base_id = std::exchange(chain.back().inherits_from, std::nullopt);
    std::string error;
    while (base_id && error.empty()) {
        if (std::ranges::find(ids, *base_id) != ids.end()) {
            error = version_chain_detail::chain_loop_text(ids, *base_id);
            break;
        }
        auto text = co_await fetch_version_json(client, app, *base_id, stop);
        auto base = text ? read_version_details(*text) : Result<VersionDetails>(fail(std::move(text.error())));
        if (!base) {
            error = std::move(base.error());
            break;
        }
        ids.push_back(std::move(*base_id));
        base_id = std::exchange(base->inherits_from, std::nullopt);
        chain.push_back(std::move(*base));
    }
    if (!error.empty()) co_return fail(std::move(error));
    VersionDetails merged = std::move(chain.back());
    for (auto child = chain.rbegin() + 1; child != chain.rend(); ++child) {
        merged = merge_version_details(std::move(merged), std::move(*child));
    }
    co_return merged;
}
#pragma GCC diagnostic pop

}  // namespace ruvo::versions
