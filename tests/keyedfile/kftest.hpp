// Helpers shared by the storage engine tests: raw file bytes, patching, and a
// recorder for the engine's error texts.
#pragma once

#include "errorseam.hpp"
#include "filemap.hpp"
#include "iindexfile.hpp"
#include "lebytes.hpp"

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace kftest {

// A file of the test's own, open for reading and writing (made when missing)
// for as long as the object lives.
class OpenFile {
public:
    explicit OpenFile(const std::string& name)
        : handle(::open(name.c_str(), O_RDWR | O_CREAT, 0600))
    {
    }
    ~OpenFile() { ::close(handle); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    const int handle;
};

// What `map` reads at `offset` now: at most `count` bytes, none when it
// cannot read.
inline std::vector<unsigned char> readNow(FileMap& map, std::size_t offset, std::size_t count)
{
    std::vector<unsigned char> bytes(count);
    const long got = map.read(static_cast<std::int64_t>(offset), bytes.data(), count);
    bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return bytes;
}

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

// Offsets in a file of the fields of the engine's formats, by the names the
// engine uses (the headers check those names against their format tables).
inline std::size_t recordAt(std::int64_t record, int recordSize)
{
    return static_cast<std::size_t>(RecordFileHeader::size + record * recordSize);
}

// A field of record n's data.
template <int Size> std::size_t dataField(std::int64_t record, int recordSize, lebytes::Field<Size> field)
{
    return recordAt(record, recordSize) + RecordFields::data + static_cast<std::size_t>(field.offset);
}

constexpr int nodeRecordSize = IIndexNode::nodeDataSize + RecordFields::data;

// Node n of an index file: where its record starts, and its fields.
inline std::size_t nodeAt(std::int32_t node)
{
    return recordAt(node, nodeRecordSize);
}

template <int Size> std::size_t nodeField(std::int32_t node, lebytes::Field<Size> field)
{
    return dataField(node, nodeRecordSize, field);
}

// Entry i of node n, for a key size.
inline std::size_t nodeEntry(std::int32_t node, int keySize, int i)
{
    return nodeAt(node) + RecordFields::data + IndexNodeLayout::entries
        + static_cast<std::size_t>(i) * static_cast<std::size_t>(keySize + IndexNodeLayout::key);
}

inline std::size_t descriptorField(int index, lebytes::Field<4> field)
{
    return static_cast<std::size_t>(IndexDescriptorLayout::offsetOf(index) + field.offset);
}

constexpr std::size_t freeHeadAt = RecordFileHeader::freeHead.offset;

// The engine's error texts reported while it lives.
class ErrorRecorder {
public:
    ErrorRecorder() { errorseam::clearReported(); }
    ~ErrorRecorder() { errorseam::clearReported(); }
    ErrorRecorder(const ErrorRecorder&) = delete;
    ErrorRecorder& operator=(const ErrorRecorder&) = delete;

    const std::vector<std::string>& texts() const { return errorseam::reported(); }
};

} // namespace kftest
