// Little-endian integer access and named fields for the engine's file formats.
//
// Every integer stored by the storage engine is little-endian whatever the
// host, and records are packed without alignment, so fields are read and
// written byte by byte. Each format names its fields once, as Field constants
// beside its OFFSET / SIZE / FIELD table, and the code reads and writes them
// by name.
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

// One field of an on-disk layout: its offset within the structure and its
// width in bytes. Integer fields are read and written through get and put,
// which only accept a field of the integer's width.
template <int Size> struct Field {
    int offset;
    static constexpr int size = Size;
    constexpr int end() const { return offset + Size; }
};

// True when field b starts where field a ends: a layout's fields follow one
// another without gaps, as its table lists them.
template <int A, int B> constexpr bool follows(Field<A> a, Field<B> b)
{
    return b.offset == a.end();
}

inline std::int16_t get(const unsigned char* base, Field<2> field)
{
    return get16(base + field.offset);
}

inline std::int32_t get(const unsigned char* base, Field<4> field)
{
    return get32(base + field.offset);
}

inline void put(unsigned char* base, Field<2> field, std::int16_t value)
{
    put16(base + field.offset, value);
}

inline void put(unsigned char* base, Field<4> field, std::int32_t value)
{
    put32(base + field.offset, value);
}

// Counters in the files wrap around instead of overflowing.
inline std::int32_t increment(std::int32_t value)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + 1U);
}

} // namespace lebytes
