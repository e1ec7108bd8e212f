// Fixed-width types of the operating-system calls the program makes. They are
// 32 bits wide as the program's records and return codes expect, also on a
// 64-bit system. Other headers may repeat these aliases with the same types.
#pragma once

#include <cstdint>

using ULONG = std::uint32_t;
using LONG = std::int32_t;
using USHORT = std::uint16_t;
using UCHAR = std::uint8_t;
using APIRET = std::uint32_t;
