/*
 * Holds the fixed numbers that identify zip records and extra fields, and the record lengths.
 */
#pragma once
// Record signatures of the zip format.

#include <cstdint>

namespace ruvo::core::zip::detail {

// Zip numbers are little-endian, so 0x04034b50 appears in the file as the bytes 50 4b 03 04,
// starting with "PK".
inline constexpr std::uint32_t local_header_signature = 0x04034b50;
inline constexpr std::uint32_t data_descriptor_signature = 0x08074b50;
inline constexpr std::uint32_t central_header_signature = 0x02014b50;
inline constexpr std::uint32_t end_record_signature = 0x06054b50;
inline constexpr std::uint32_t zip64_end_record_signature = 0x06064b50;
inline constexpr std::uint32_t zip64_locator_signature = 0x07064b50;

inline constexpr std::uint16_t zip64_extra_id = 0x0001;
inline constexpr std::uint16_t unix_time_extra_id = 0x5455;
inline constexpr std::uint16_t unicode_path_extra_id = 0x7075;

inline constexpr std::uint32_t u32_sentinel = 0xFFFFFFFF;
inline constexpr std::uint16_t u16_sentinel = 0xFFFF;

// These lengths cover only the fixed part, signature included; a local header with a 5-byte name
// and no extra field takes 35 bytes.
inline constexpr std::size_t local_header_size = 30;
inline constexpr std::size_t central_header_size = 46;
inline constexpr std::size_t end_record_size = 22;
inline constexpr std::size_t zip64_end_record_size = 56;
inline constexpr std::size_t zip64_locator_size = 20;

}  // namespace ruvo::core::zip::detail
