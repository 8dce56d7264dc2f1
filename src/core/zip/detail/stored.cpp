#include "core/zip/detail/decompressor.hpp"

#include <algorithm>
#include <cstring>

namespace ruvo::core::zip::detail {
namespace {

class StoredReader final : public Decompressor {
public:
    explicit StoredReader(CompressedInput input) : input_(std::move(input)) {}

    Result<std::size_t> read(std::span<char> out) override {
        if (out.empty()) return 0;
        auto chunk = input_.next();
        if (!chunk) return fail(chunk.error());
        const std::size_t count = std::min(chunk->size(), out.size());
        // An exhausted input gives an empty chunk whose data may be null, which memcpy must not see.
        if (count != 0) std::memcpy(out.data(), chunk->data(), count);
        input_.unread(chunk->size() - count);
        return count;
    }

private:
    CompressedInput input_;
};

}  // namespace

std::unique_ptr<Decompressor> make_stored_reader(CompressedInput input) {
    return std::make_unique<StoredReader>(std::move(input));
}

}  // namespace ruvo::core::zip::detail
