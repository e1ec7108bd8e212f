// Little-endian integer access for the engine's file formats.
//
// Every integer stored by the storage engine is little-endian whatever the
// host, and records are packed without alignment, so fields are read and
// written byte by byte.
#pragma once

#include <cstdint>

namespace lebytes {

inline std::int16_t get16(const unsigned char* p)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

inline std::int32_t get32(const unsigned char* p)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0])
        | (static_cast<std::uint32_t>(p[1]) << 8) | (static_cast<std::uint32_t>(p[2]) << 16)
        | (static_cast<std::uint32_t>(p[3]) << 24));
}

inline void put16(unsigned char* p, std::int16_t value)
{
    auto v = static_cast<std::uint16_t>(value);
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>(v >> 8);
}

inline void put32(unsigned char* p, std::int32_t value)
{
    auto v = static_cast<std::uint32_t>(value);
    p[0] = static_cast<unsigned char>(v & 0xFF);
    p[1] = static_cast<unsigned char>((v >> 8) & 0xFF);
    p[2] = static_cast<unsigned char>((v >> 16) & 0xFF);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Counters in the files wrap around instead of overflowing.
inline std::int32_t increment(std::int32_t value)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + 1U);
}

} // namespace lebytes
