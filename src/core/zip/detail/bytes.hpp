#pragma once
// Little-endian fields of zip records, read from and written to byte buffers.

#include <cstdint>
#include <string>
#include <string_view>

namespace ruvo::core::zip::detail {

// Reads fields in order from a view; a read past the end yields 0 and marks the cursor short.
class FieldReader {
public:
    explicit FieldReader(std::string_view data) : data_(data) {}

    std::uint16_t u16() { return static_cast<std::uint16_t>(take(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
    std::uint64_t u64() { return take(8); }
    std::string_view bytes(std::size_t count);
    void skip(std::size_t count) { bytes(count); }

    bool short_read() const { return short_; }
    std::size_t remaining() const { return data_.size() - position_; }
    std::size_t position() const { return position_; }

private:
    std::uint64_t take(std::size_t width);

    std::string_view data_;
    std::size_t position_ = 0;
    bool short_ = false;
};

inline std::uint16_t load_u16(std::string_view data, std::size_t at) {
    return FieldReader(data.substr(at)).u16();
}
inline std::uint32_t load_u32(std::string_view data, std::size_t at) {
    return FieldReader(data.substr(at)).u32();
}

// Appends little-endian fields to a byte string.
class FieldWriter {
public:
    explicit FieldWriter(std::string& out) : out_(out) {}
    FieldWriter& u16(std::uint64_t value) { return put(value, 2); }
    FieldWriter& u32(std::uint64_t value) { return put(value, 4); }
    FieldWriter& u64(std::uint64_t value) { return put(value, 8); }
    FieldWriter& bytes(std::string_view data) {
        out_.append(data);
        return *this;
    }

private:
    FieldWriter& put(std::uint64_t value, int width);
    std::string& out_;
};

// Overwrites a little-endian field inside an existing buffer.
void store_u32(std::string& buffer, std::size_t at, std::uint32_t value);
void store_u64(std::string& buffer, std::size_t at, std::uint64_t value);

}  // namespace ruvo::core::zip::detail
