// The table of mappings behind the engine's reads: one mapping per file,
// shared by every handle on it and kept across closes, and reads that agree
// with the file whatever other handles write, grow or cut meanwhile.
#include "filemap.hpp"
#include "kftest.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using kftest::OpenFile;
using kftest::readNow;

void writeBytes(const std::string& name, std::size_t offset, const std::vector<unsigned char>& bytes)
{
    const OpenFile other(name);
    ASSERT_GE(other.handle, 0);
    ASSERT_EQ(::pwrite(other.handle, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
        static_cast<ssize_t>(bytes.size()));
}

std::vector<unsigned char> filled(std::size_t count, unsigned char value)
{
    return std::vector<unsigned char>(count, value);
}

// How many mappings of this process name a file whose path ends in `/name`
// (a file deleted since is listed with a mark and not counted).
int mappingsOf(const std::string& name)
{
    std::ifstream maps("/proc/self/maps");
    int count = 0;
    const std::string tail = "/" + name;
    for (std::string line; std::getline(maps, line);) {
        if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
            ++count;
        }
    }
    return count;
}

} // namespace

TEST(FileMapTable, OneMappingPerFileSharedByItsHandlesAndKeptAcrossCloses)
{
    writeBytes("kept", 0, filled(10000, 7));
    {
        const OpenFile first("kept");
        const OpenFile second("kept");
        FileMap a;
        FileMap b;
        ASSERT_TRUE(a.attach(first.handle));
        ASSERT_TRUE(b.attach(second.handle));
        EXPECT_EQ(readNow(a, 0, 10), filled(10, 7));
        EXPECT_EQ(readNow(b, 9990, 20), filled(10, 7));
        EXPECT_EQ(mappingsOf("kept"), 1);
    }
    EXPECT_EQ(mappingsOf("kept"), 1) << "the mapping is kept once the file is closed";

    // Changed, grown and cut while nobody had it open: the kept mapping
    // shows the file as it is now.
    writeBytes("kept", 5000, filled(100, 9));
    ASSERT_EQ(::truncate("kept", 5050), 0);
    {
        const OpenFile again("kept");
        FileMap map;
        ASSERT_TRUE(map.attach(again.handle));
        EXPECT_EQ(readNow(map, 4990, 100), [] {
            std::vector<unsigned char> want = filled(10, 7);
            want.resize(60, 9);
            return want;
        }());
        writeBytes("kept", 0, filled(3 << 20, 5));
        EXPECT_EQ(readNow(map, (3 << 20) - 10, 100), filled(10, 5));
    }

    // Another file put in its place is another file.
    writeBytes("kept.new", 0, filled(300, 3));
    ASSERT_EQ(::rename("kept.new", "kept"), 0);
    const OpenFile replaced("kept");
    FileMap map;
    ASSERT_TRUE(map.attach(replaced.handle));
    EXPECT_EQ(readNow(map, 0, 1000), filled(300, 3));
}

TEST(FileMapTable, KeepsABoundedNumberOfMappingsThatNoReaderHolds)
{
    const int files = FileMap::maxIdleMappings + 10;
    for (int f = 0; f < files; ++f) {
        const std::string name = "idle" + std::to_string(f);
        writeBytes(name, 0, filled(100, static_cast<unsigned char>(f + 1)));
        const OpenFile file(name);
        FileMap map;
        ASSERT_TRUE(map.attach(file.handle));
        ASSERT_EQ(readNow(map, 0, 100), filled(100, static_cast<unsigned char>(f + 1)));
    }
    int kept = 0;
    for (int f = 0; f < files; ++f) {
        kept += mappingsOf("idle" + std::to_string(f));
    }
    EXPECT_LE(kept, FileMap::maxIdleMappings);
    EXPECT_EQ(mappingsOf("idle" + std::to_string(files - 1)), 1) << "the file used last is kept";
}

// Seeded runs: maps on a few files, each through a handle of its own that is
// opened and closed, read random ranges while other handles write (zeros
// too, so that files end in zeros), grow the files past their mappings and
// cut them, inside their last page as well. Every read gives what the plain
// model of the file holds.
TEST(FileMapTable, RandomReadsAgreeWithTheFile)
{
    constexpr int fileCount = 3;
    constexpr int mapCount = 6;
    constexpr std::size_t page = 4096;
    for (unsigned seed : { 1U, 2U, 3U }) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        auto below = [&](std::size_t bound) { return bound == 0 ? 0 : random() % bound; };
        std::vector<std::vector<unsigned char>> model(fileCount);
        std::vector<std::string> names;
        for (int f = 0; f < fileCount; ++f) {
            names.push_back("random" + std::to_string(seed) + "_" + std::to_string(f));
            std::remove(names.back().c_str());
            model[f] = filled(page * (f + 1) + 100, static_cast<unsigned char>(f + 1));
            writeBytes(names[f], 0, model[f]);
        }
        std::vector<FileMap> maps(mapCount);
        std::vector<int> handles(mapCount, -1);
        auto fileOf = [](int m) { return m % fileCount; };
        // Reads that came from a mapping and were compared with the model.
        int compared = 0;
        for (int step = 0; step < 3000; ++step) {
            const int m = static_cast<int>(below(mapCount));
            const int f = fileOf(m);
            std::vector<unsigned char>& bytes = model[f];
            const int choice = static_cast<int>(below(100));
            if (handles[m] == -1 || choice < 5) {
                maps[m].release();
                if (handles[m] != -1) {
                    ::close(handles[m]);
                }
                handles[m] = ::open(names[f].c_str(), O_RDWR);
                ASSERT_GE(handles[m], 0);
                maps[m].attach(handles[m]);
            } else if (choice < 35) {
                // Written by another handle, or through this map's own
                // handle as the engine writes.
                const std::size_t offset = below(bytes.size() + 200);
                std::vector<unsigned char> data(1 + below(300));
                const bool zeros = below(2) == 0;
                for (unsigned char& byte : data) {
                    byte = zeros ? 0 : static_cast<unsigned char>(1 + below(255));
                }
                if (below(2) == 0) {
                    writeBytes(names[f], offset, data);
                } else {
                    ASSERT_EQ(::pwrite(handles[m], data.data(), data.size(), static_cast<off_t>(offset)),
                        static_cast<ssize_t>(data.size()));
                    maps[m].wrote(static_cast<std::int64_t>(offset), data.data(), data.size());
                }
                bytes.resize(std::max(bytes.size(), offset + data.size()));
                std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
            } else if (choice < 40) {
                // Past the mapping made for the file as it was.
                const std::size_t offset = (1 << 20) + below(2 << 20);
                const std::vector<unsigned char> data = filled(1 + below(100), 0x5A);
                writeBytes(names[f], offset, data);
                bytes.resize(std::max(bytes.size(), offset + data.size()));
                std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
            } else if (choice < 50) {
                // Cut: inside the last page, or anywhere.
                const std::size_t size = below(2) == 0 ? bytes.size() - std::min(bytes.size(), 1 + below(200))
                                                       : below(bytes.size() + 1);
                ASSERT_EQ(::truncate(names[f].c_str(), static_cast<off_t>(size)), 0);
                bytes.resize(size);
            } else {
                const std::size_t offset = below(bytes.size() + 100);
                const std::size_t count = 1 + below(below(10) == 0 ? 3 * page : 300);
                const std::size_t end = std::min(bytes.size(), offset + count);
                const std::vector<unsigned char> want(
                    bytes.begin() + static_cast<std::ptrdiff_t>(std::min(offset, end)),
                    bytes.begin() + static_cast<std::ptrdiff_t>(end));
                std::vector<unsigned char> got(count);
                long done = 0;
                if (below(2) == 0) {
                    const FileMap::Operation operation;
                    done = maps[m].read(static_cast<std::int64_t>(offset), got.data(), count);
                } else {
                    done = maps[m].read(static_cast<std::int64_t>(offset), got.data(), count);
                }
                if (done == FileMap::notMapped) {
                    continue;
                }
                got.resize(done < 0 ? 0 : static_cast<std::size_t>(done));
                ASSERT_EQ(got, want) << "step " << step << ": map " << m << " read " << count << " at "
                                     << offset << " of " << bytes.size();
                ++compared;
            }
        }
        EXPECT_GT(compared, 500) << "too few reads came from a mapping to check it";
        for (int m = 0; m < mapCount; ++m) {
            maps[m].release();
            ::close(handles[m]);
        }
    }
}
