#pragma once
// The server's output split into console lines: at each line feed, and at 4096 bytes for a line
// that runs on, so one endless line cannot grow without bound.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace ruvo::server {

inline constexpr std::size_t output_line_limit = 4096;

class ServerOutputLines {
public:
    // `emit` gets each line as console text: UTF-8 with bad bytes replaced, trailing carriage
    // returns taken off, "[stderr] " in front for the error stream.
    ServerOutputLines(bool error_stream, std::function<void(std::string)> emit)
        : error_stream_(error_stream), emit_(std::move(emit)) {}

    void feed(std::string_view bytes);
    // The end of the stream: what is left, unless nothing is.
    void finish();

private:
    void emit_line();

    bool error_stream_;
    std::function<void(std::string)> emit_;
    std::string line_;
};

}  // namespace ruvo::server
