#pragma once
// Raw deflate compression (zlib without its header) that appends its output to a string.

#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace ruvo::core::zip::detail {

class Deflater {
public:
    explicit Deflater(int level);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    bool ready() const { return ready_; }
    Result<void> compress(std::string_view data, std::string& out);
    Result<void> finish(std::string& out);

private:
    Result<void> run(std::string_view data, int flush, std::string& out);

    struct Stream;
    std::unique_ptr<Stream> stream_;
    bool ready_ = false;
};

}  // namespace ruvo::core::zip::detail
