// Helpers shared by the storage engine tests: raw file bytes, patching, and a
// recorder for the engine's error texts.
#pragma once

#include "ifileio.hpp"
#include "lebytes.hpp"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kftest {

inline std::vector<unsigned char> fileBytes(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

inline void writeBytes(const std::string& name, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::int32_t int32At(const std::vector<unsigned char>& bytes, std::size_t offset)
{
    return lebytes::get32(bytes.data() + offset);
}

inline std::int16_t int16At(const std::vector<unsigned char>& bytes, std::size_t offset)
{
    return lebytes::get16(bytes.data() + offset);
}

inline void patch32(const std::string& name, std::size_t offset, std::int32_t value)
{
    auto bytes = fileBytes(name);
    lebytes::put32(bytes.data() + offset, value);
    writeBytes(name, bytes);
}

inline void patch16(const std::string& name, std::size_t offset, std::int16_t value)
{
    auto bytes = fileBytes(name);
    lebytes::put16(bytes.data() + offset, value);
    writeBytes(name, bytes);
}

// Offset of a field of node n of an index file (offset within the record).
inline std::size_t nodeField(std::int32_t node, std::size_t field)
{
    return 1024 + 1024 * static_cast<std::size_t>(node) + field;
}

// Record-relative offsets of a node's fields.
constexpr std::size_t nodeStatus = 0;
constexpr std::size_t nodePrevious = 2;
constexpr std::size_t nodeNext = 6;
constexpr std::size_t nodeCount = 10;
constexpr std::size_t nodeKind = 12;
constexpr std::size_t nodeEntries = 18;

// Collects the texts passed to the engine's error hook while it lives.
class ErrorRecorder {
public:
    ErrorRecorder()
    {
        texts().clear();
        IFileIO::setEngineErrorHook([](const char* text) { texts().emplace_back(text); });
    }
    ~ErrorRecorder() { IFileIO::setEngineErrorHook(nullptr); }
    ErrorRecorder(const ErrorRecorder&) = delete;
    ErrorRecorder& operator=(const ErrorRecorder&) = delete;

    static std::vector<std::string>& texts()
    {
        static std::vector<std::string> all;
        return all;
    }
};

} // namespace kftest
