#pragma once
// Cuts a byte stream into lines for a line-by-line reader of a child's output.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace ruvo::platform {

class LineSplitter {
public:
    // Lines longer than this are handed on in pieces of this size, so that a child writing
    // without line breaks cannot make the launcher hold its whole output.
    static constexpr std::size_t max_line = 1 << 20;

    explicit LineSplitter(std::function<void(std::string_view)> on_line)
        : on_line_(std::move(on_line)) {}

    // Hands on every line completed by `chunk`, without its "\n" or "\r\n".
    void feed(std::string_view chunk);
    // Hands on the last line when the stream ended without a line break.
    void finish();

private:
    void emit(bool line_ended);

    std::function<void(std::string_view)> on_line_;
    std::string pending_;
    bool just_cut_ = false;  // the last piece was cut off at max_line
};

}  // namespace ruvo::platform
