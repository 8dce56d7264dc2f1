#include <exception>

#include <fmt/format.h>

#include "core/base64.hpp"
#include "core/runtime_asio.hpp"
#include "versions/catalogue/version_tile.hpp"

namespace ruvo::versions {

namespace version_tile_command_detail {

// The render job as the command sees it: a job that breaks down answers in words too.
Result<std::string> render_job(const std::string& bytes) {
    try {
        return render_version_tile(bytes);
    } catch (const std::exception& error) {
        return fail(fmt::format("Artwork resize failed: {}", error.what()));
    } catch (...) {
        return fail(std::string("Artwork resize failed: the job ended unexpectedly"));
    }
}

// Jobs hold pointers into the awaiting frame, which outlives them: g++ 12 mishandles lambdas
// that own state inside coroutine frames.
struct DownloadJob {
    const ArtworkUrl* url;
    Result<std::string> operator()() const { return download_artwork(*url); }
};

struct RenderJob {
    const std::string* bytes;
    Result<std::string> operator()() const { return render_job(*bytes); }
};

}  // namespace version_tile_command_detail

boost::asio::awaitable<Result<std::string>> fetch_version_tile_image(std::string url) {
    auto artwork = validate_artwork_url(url);
    if (!artwork) co_return fail(artwork.error());
    namespace d = version_tile_command_detail;
    // Transfer and pixel work both stay off the task workers.
    auto body = co_await core::await_blocking(d::DownloadJob{&*artwork});
    if (!body) co_return fail(body.error());
    auto jpeg = co_await core::await_blocking(d::RenderJob{&*body});
    if (!jpeg) co_return fail(jpeg.error());
    co_return core::encode_base64(*jpeg);
}

}  // namespace ruvo::versions
