// Files shared with other processes, and files cut short under the engine.
// The engine reads through a shared mapping of each file (filemap.hpp): what
// another process writes must show at once, and a file that another program
// truncates must read as the shorter file it now is, never as a fault and
// never with bytes from past its end.
#include "filemap.hpp"
#include "killharness.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <set>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace killharness;
using Failure = IKeyedFile::Failure;

namespace {

constexpr int controlRecordSize = IControlFile::recordDataSize + RecordFields::data;

// Runs `work` in a child process; true when it ended with status 0.
bool inAnotherProcess(const std::function<int()>& work)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(work());
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)
        && WEXITSTATUS(status) == 0;
}

// Cuts a file to `size` bytes, from this process or from another one.
void cut(const std::string& name, off_t size, bool byAnotherProcess)
{
    if (byAnotherProcess) {
        ASSERT_TRUE(inAnotherProcess([&] { return ::truncate(name.c_str(), size) == 0 ? 0 : 1; }));
    } else {
        ASSERT_EQ(::truncate(name.c_str(), size), 0);
    }
}

off_t sizeOf(const std::string& name)
{
    struct stat info { };
    return ::stat(name.c_str(), &info) == 0 ? info.st_size : -1;
}

unsigned char patternAt(std::size_t offset)
{
    return static_cast<unsigned char>(offset % 251 + 1);
}

std::vector<unsigned char> pattern(std::size_t from, std::size_t count)
{
    std::vector<unsigned char> bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = patternAt(from + i);
    }
    return bytes;
}

// A file of `size` pattern bytes, written through a handle of its own as
// another program would.
void writePattern(const std::string& name, std::size_t from, std::size_t size)
{
    const int other = ::open(name.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(other, 0);
    const std::vector<unsigned char> bytes = pattern(from, size);
    ASSERT_EQ(::pwrite(other, bytes.data(), bytes.size(), static_cast<off_t>(from)),
        static_cast<ssize_t>(bytes.size()));
    ::close(other);
}

using kftest::OpenFile;
using kftest::readNow;

// What `map` reads now from `offset` on, up to `count` bytes.

} // namespace

TEST(FileMap, ShowsWritesThroughAnotherHandleAtOnceAndFollowsGrowth)
{
    writePattern("m", 0, 100);
    OpenFile file("m");
    FileMap map;
    ASSERT_TRUE(map.attach(file.handle));
    EXPECT_EQ(readNow(map, 0, 100), pattern(0, 100));

    const std::vector<unsigned char> changed(10, 0xEE);
    const int other = ::open("m", O_RDWR);
    ASSERT_EQ(::pwrite(other, changed.data(), changed.size(), 40), 10);
    ::close(other);
    EXPECT_EQ(readNow(map, 40, 10), changed);

    // Far past the mapping made when the file was small.
    writePattern("m", 100, 300000);
    EXPECT_EQ(readNow(map, 299000, 2000), pattern(299000, 1100));
    EXPECT_EQ(map.size(false), 300100);
    EXPECT_TRUE(readNow(map, 300100, 10).empty());
}

// Whatever is cut, a read gives the bytes before the cut and nothing after
// it, at once (the pages cut away fault inside the engine's mapping), and
// the file grown again reads whole.
TEST(FileMap, FileCutShortReadsAsTheShorterFile)
{
    constexpr std::size_t size = 300000;
    const std::size_t cuts[] = { 0, 1, 4095, 4096, 4097, 150000, size - 4096, size - 1 };
    for (bool byAnotherProcess : { false, true }) {
        for (std::size_t at : cuts) {
            for (bool inOperation : { false, true }) {
                SCOPED_TRACE("cut to " + std::to_string(at) + (byAnotherProcess ? " by another process" : "")
                    + (inOperation ? " within operations" : ""));
                std::remove("m");
                writePattern("m", 0, size);
                OpenFile file("m");
                FileMap map;
                ASSERT_TRUE(map.attach(file.handle));
                {
                    const FileMap::Operation operation;
                    ASSERT_EQ(readNow(map, 0, size), pattern(0, size));
                }
                cut("m", static_cast<off_t>(at), byAnotherProcess);
                auto read = [&](std::size_t offset, std::size_t count) {
                    if (!inOperation) {
                        return readNow(map, offset, count);
                    }
                    const FileMap::Operation operation;
                    return readNow(map, offset, count);
                };
                // First a read far from the end the map last saw: the pages
                // cut away fault, in the copy or in the touch of that end.
                constexpr std::size_t middle = 100000;
                EXPECT_EQ(read(middle, 100),
                    pattern(middle, std::clamp<std::size_t>(at, middle, middle + 100) - middle));
                EXPECT_EQ(read(0, size), pattern(0, at));
                EXPECT_TRUE(read(at, 100).empty());
                if (at >= 10) {
                    EXPECT_EQ(read(at - 10, 100), pattern(at - 10, 10));
                }
                EXPECT_EQ(map.size(true), static_cast<std::int64_t>(at));
                writePattern("m", 0, size);
                EXPECT_EQ(read(0, size), pattern(0, size));
            }
        }
    }
}

// The engine's handler takes only the faults of its own mappings: a bus
// error anywhere else, a fault or a signal sent, still ends the process (by
// the signal, or by a sanitizer's report of it where one runs the test).
TEST(FileMap, BusErrorOutsideTheEnginesMappingsStillEndsTheProcess)
{
    constexpr int setupFailed = 90;
    constexpr int carriedOn = 91;
    writePattern("m", 0, 100);
    writePattern("other", 0, 8192);
    for (bool sent : { false, true }) {
        SCOPED_TRACE(sent ? "signal sent" : "fault in another mapping");
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            OpenFile file("m");
            FileMap map;
            std::vector<unsigned char> bytes(10);
            if (!map.attach(file.handle) || map.read(0, bytes.data(), bytes.size()) != 10) {
                ::_exit(setupFailed);
            }
            if (sent) {
                ::kill(::getpid(), SIGBUS);
                ::_exit(carriedOn);
            }
            OpenFile other("other");
            void* mapped = ::mmap(nullptr, 8192, PROT_READ, MAP_SHARED, other.handle, 0);
            if (mapped == MAP_FAILED || ::ftruncate(other.handle, 0) != 0) {
                ::_exit(setupFailed);
            }
            static_cast<void>(static_cast<const volatile unsigned char*>(mapped)[8000]);
            ::_exit(carriedOn);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        EXPECT_TRUE(WIFSIGNALED(status) || (code != 0 && code != setupFailed && code != carriedOn))
            << "the child ended with status " << code;
    }
}

// Threads that each read their own file while it is cut and grown again:
// each fault is mended in the mapping of the thread that met it.
TEST(FileMap, ThreadsCutTheirOwnFilesAtOnce)
{
    constexpr int threads = 4;
    constexpr std::size_t size = 64 * 1024;
    std::vector<std::string> failures(threads);
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([t, &failures] {
            const std::string name = "t" + std::to_string(t);
            std::mt19937 random(static_cast<unsigned>(t));
            for (int round = 0; round < 40 && failures[t].empty(); ++round) {
                writePattern(name, 0, size);
                OpenFile file(name);
                FileMap map;
                if (!map.attach(file.handle) || readNow(map, 0, size) != pattern(0, size)) {
                    failures[t] = "the whole file does not read back";
                    break;
                }
                const std::size_t at = random() % size;
                if (::truncate(name.c_str(), static_cast<off_t>(at)) != 0) {
                    failures[t] = "truncate failed";
                    break;
                }
                const FileMap::Operation operation;
                if (readNow(map, 0, size) != pattern(0, at)) {
                    failures[t] = "cut to " + std::to_string(at) + " reads wrong";
                }
            }
        });
    }
    for (std::thread& thread : running) {
        thread.join();
    }
    for (int t = 0; t < threads; ++t) {
        EXPECT_EQ(failures[t], "") << "thread " << t;
    }
}

// More files open than the engine maps at once: those past the limit are
// read through the system and answer the same.
TEST(SharedFile, FilesPastTheMappingLimitReadThroughTheSystem)
{
    constexpr int pages = FileMap::maxMappings / 2 + 20;
    std::vector<std::unique_ptr<keyedmodel::ControlSubject>> open;
    std::vector<Model> models;
    for (int p = 0; p < pages; ++p) {
        const std::string base = "limit" + std::to_string(p);
        std::remove((base + ".BYT").c_str());
        std::remove((base + ".BYI").c_str());
        open.push_back(std::make_unique<keyedmodel::ControlSubject>(base));
        models.emplace_back(2);
        for (int n = 1; n <= 20; ++n) {
            ASSERT_EQ(keyedmodel::addRecord(*open.back(), models.back(), control(n + p)), "");
        }
    }
    // Some of the files are not mapped at all.
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> mapped;
    for (std::string line; std::getline(maps, line);) {
        if (const std::size_t at = line.find("/limit"); at != std::string::npos) {
            mapped.insert(line.substr(at));
        }
    }
    EXPECT_LT(mapped.size(), static_cast<std::size_t>(2 * pages));
    std::mt19937 random(4);
    for (int p = 0; p < pages; ++p) {
        EXPECT_EQ(keyedmodel::checkAll(*open[p], models[p], random), "") << "page " << p;
    }
}

namespace {

struct Cut {
    const char* what;
    bool indexFile;
    // The size to cut to, from the size the file has.
    std::function<off_t(off_t size)> to;
};

// How a keyed file whose file was cut answers: every stored key gives its
// own record or says the file is damaged (never another record, never "not
// found"), records that lie wholly before a cut of the data file are still
// found, and walks give the model's records in order until they end or meet
// the damage.
keyedmodel::Finding checkCutFile(
    Subject& subject, const Model& model, bool dataCut, std::int64_t wholeRecords)
{
    IKeyedFile& file = subject.file();
    for (int index = 0; index < subject.indexCount(); ++index) {
        for (const auto& [key, id] : model.index(index)) {
            const Record& want = model.record(id);
            const std::string what = "index " + std::to_string(index) + ": " + keyedmodel::describe(want);
            if (keyedmodel::findByKey(subject, index, key) == 0) {
                if (subject.fields() != want) {
                    return what + " gives " + keyedmodel::describe(subject.fields());
                }
                continue;
            }
            if (file.lastFailure() != Failure::damagedFile) {
                return what + ": " + keyedmodel::failureName(file.lastFailure());
            }
            // Control n is record n - 1: the files were new.
            if (dataCut && want.tag - 1 < wholeRecords) {
                return what + " lies before the cut and is not found";
            }
        }
        for (bool forward : { true, false }) {
            std::vector<int> order;
            for (const auto& [key, id] : model.index(index)) {
                order.push_back(id);
            }
            if (!forward) {
                std::reverse(order.begin(), order.end());
            }
            file.setIndex(index);
            std::size_t seen = 0;
            int answer = file.perform(forward ? IKeyedFile::opFirst : IKeyedFile::opLast, -1, 1);
            for (; answer == 0 && seen < order.size(); ++seen) {
                if (subject.fields() != model.record(order[seen])) {
                    file.setIndex(0);
                    return "walk of index " + std::to_string(index) + " gives "
                        + keyedmodel::describe(subject.fields()) + " at " + std::to_string(seen);
                }
                answer = forward ? file.perform(IKeyedFile::opNext, -1, 1) : file.previous(1);
            }
            const Failure end = file.lastFailure();
            file.setIndex(0);
            if (answer == 0
                || (seen == order.size() ? end != Failure::endOfOrder : end != Failure::damagedFile)) {
                return "walk of index " + std::to_string(index) + " ends after " + std::to_string(seen) + " ("
                    + keyedmodel::failureName(end) + ")";
            }
        }
    }
    return {};
}

// A change on the cut files: done (and then on the model too), or refused as
// a damaged file or a refused transfer.
keyedmodel::Finding changeCutFile(Subject& subject, Model& model, const Step& step)
{
    Model after = model;
    applyStep(subject, after, step);
    IKeyedFile& file = subject.file();
    int answer = -1;
    if (step.kind == Step::add) {
        subject.load(step.record);
        answer = file.add();
    } else if (keyedmodel::findByKey(subject, 0, step.record.keys[0]) == 0 && file.reread() == 0) {
        if (step.kind == Step::remove) {
            answer = file.remove();
        } else {
            subject.setKey(changedIndex(subject, step), step.key);
            answer = file.update();
        }
    }
    if (answer == 0) {
        model = after;
        return {};
    }
    if (file.lastFailure() != Failure::damagedFile && file.lastFailure() != Failure::ioFailure) {
        return describe(step) + ": " + keyedmodel::failureName(file.lastFailure());
    }
    return {};
}

} // namespace

// A file cut short between two operations, by this process or another one:
// the open control file answers from what is left or says the file is
// damaged, changes are made or refused, and opening the files again repairs
// them to the records that are left.
TEST(SharedFile, FileCutBetweenTwoOperations)
{
    const Cut cuts[] = {
        { "data file to nothing", false, [](off_t) { return off_t { 0 }; } },
        { "data file within its header", false, [](off_t) { return off_t { 4 }; } },
        { "data file to its header", false, [](off_t) { return off_t { RecordFileHeader::size }; } },
        { "data file to a page boundary", false, [](off_t) { return off_t { 8192 }; } },
        { "data file inside record 100", false,
            [](off_t) { return off_t { RecordFileHeader::size + 100 * controlRecordSize + 50 }; } },
        { "data file's last record cut in half", false,
            [](off_t size) { return size - controlRecordSize / 2; } },
        { "index file to nothing", true, [](off_t) { return off_t { 0 }; } },
        { "index file to its header", true, [](off_t) { return off_t { RecordFileHeader::size }; } },
        { "index file to its first two nodes", true, [](off_t) { return off_t { 3 * 1024 }; } },
        { "index file inside a node", true, [](off_t size) { return size / 2 + 500; } },
        { "index file's last node gone", true, [](off_t size) { return size - 1024; } },
    };
    constexpr int controls = 300;
    for (bool byAnotherProcess : { false, true }) {
        for (const Cut& c : cuts) {
            SCOPED_TRACE(std::string(c.what) + (byAnotherProcess ? ", by another process" : ""));
            std::remove("cut.BYT");
            std::remove("cut.BYI");
            keyedmodel::ControlSubject subject("cut");
            Model model(2);
            for (int n = 1; n <= controls; ++n) {
                ASSERT_EQ(keyedmodel::addRecord(subject, model, control(n)), "");
            }
            std::mt19937 random(1);
            ASSERT_EQ(keyedmodel::checkAll(subject, model, random), "");

            const std::string name = c.indexFile ? subject.indexFile() : subject.dataFile();
            const off_t to = c.to(sizeOf(name));
            cut(name, to, byAnotherProcess);
            const bool dataCut = !c.indexFile;
            const std::int64_t wholeRecords
                = std::max<std::int64_t>(0, (to - RecordFileHeader::size) / controlRecordSize);

            EXPECT_EQ(checkCutFile(subject, model, dataCut, wholeRecords), "");
            // The add first, so that control n stays record n - 1.
            for (const Step& step :
                { Step { Step::add, control(controls + 1), {} },
                    Step { Step::retitle, control(2), "Retitled" }, Step { Step::remove, control(3), {} } }) {
                EXPECT_EQ(changeCutFile(subject, model, step), "");
            }
            EXPECT_EQ(checkCutFile(subject, model, dataCut, wholeRecords), "");

            // What the cut took is gone for good; the rest opens whole.
            subject.reopen();
            ASSERT_FALSE(subject.file().failed());
            Model left(2);
            for (const auto& [id, record] : model.records()) {
                if (!dataCut || record.tag - 1 < wholeRecords) {
                    left.add(record);
                }
            }
            EXPECT_EQ(keyedmodel::checkAll(subject, left, random), "");
        }
    }
}

namespace {

// One side's turn: the changes it makes while the other side waits, then the
// other side checks them.
struct Turn {
    bool child;
    std::vector<Step> steps;
};

std::vector<Turn> sharingTurns()
{
    std::vector<Turn> turns(4);
    // The child fills the files well past the size the parent mapped them at.
    turns[0].child = true;
    for (int n = 6; n <= 700; ++n) {
        turns[0].steps.push_back({ Step::add, control(n), {} });
    }
    // The parent changes titles and numbers and removes runs, which empties
    // and frees leaves.
    turns[1].child = false;
    for (int n = 10, unused = 850; n <= 600; n += 7, ++unused) {
        turns[1].steps.push_back({ Step::retitle, control(n), "Title " + std::to_string(1000 - n) });
        turns[1].steps.push_back({ Step::renumber, control(n + 1), controlNumber(unused) });
    }
    for (int n = 200; n <= 400; ++n) {
        turns[1].steps.push_back({ Step::remove, control(n), {} });
    }
    turns[2].child = true;
    for (int n = 701; n <= 800; ++n) {
        turns[2].steps.push_back({ Step::add, control(n), {} });
    }
    for (int n = 401; n <= 500; ++n) {
        turns[2].steps.push_back({ Step::remove, control(n), {} });
    }
    turns[3].child = false;
    for (int n = 1; n <= 800; ++n) {
        if (n % 97 != 0) {
            turns[3].steps.push_back({ Step::remove, control(n), {} });
        }
    }
    return turns;
}

// One process's part: makes its turns' changes, and after each of the other
// side's turns checks every key and walk against the model. `wait` blocks
// until the other side's turn is done, `done` tells it this side's is; both
// give false when the other side is gone.
keyedmodel::Finding takeTurns(
    Subject& subject, bool child, const std::function<bool()>& wait, const std::function<bool()>& done)
{
    Model model(subject.indexCount());
    for (int n = 1; n <= 5; ++n) {
        model.add(control(n));
    }
    std::mt19937 random(child ? 2 : 3);
    int turn = 0;
    for (const Turn& t : sharingTurns()) {
        ++turn;
        if (t.child == child) {
            for (const Step& step : t.steps) {
                runStep(subject, step);
                applyStep(subject, model, step);
            }
            if (!done()) {
                return "the other process is gone after turn " + std::to_string(turn);
            }
            continue;
        }
        if (!wait()) {
            return "the other process is gone before turn " + std::to_string(turn);
        }
        for (const Step& step : t.steps) {
            applyStep(subject, model, step);
        }
        if (keyedmodel::Finding f = keyedmodel::checkAll(subject, model, random, 0); !f.empty()) {
            return "after turn " + std::to_string(turn) + " of the other process: " + f;
        }
    }
    return {};
}

bool sendByte(int pipe)
{
    const char byte = 1;
    return ::write(pipe, &byte, 1) == 1;
}

bool receiveByte(int pipe)
{
    char byte = 0;
    ssize_t got = 0;
    do {
        got = ::read(pipe, &byte, 1);
    } while (got < 0 && errno == EINTR);
    return got == 1;
}

} // namespace

// Two processes with one page open take turns: each sees the other's adds,
// title and number changes and removals at once, while the files grow past
// the size at which it mapped them and shrink again.
TEST(SharedFile, TwoProcessesSeeEachOthersChangesAtOnce)
{
    keyedmodel::ControlSubject parent("two");
    for (int n = 1; n <= 5; ++n) {
        parent.load(control(n));
        ASSERT_EQ(parent.file().add(), 0);
    }
    int toChild[2];
    int toParent[2];
    int findings[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(findings), 0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(toChild[1]);
        ::close(toParent[0]);
        ::close(findings[0]);
        keyedmodel::ControlSubject subject("two");
        const keyedmodel::Finding f = takeTurns(
            subject, true, [&] { return receiveByte(toChild[0]); }, [&] { return sendByte(toParent[1]); });
        const bool written = ::write(findings[1], f.data(), f.size()) == static_cast<ssize_t>(f.size());
        ::_exit(f.empty() && written ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    ::close(toChild[0]);
    ::close(toParent[1]);
    ::close(findings[1]);
    const keyedmodel::Finding mine = takeTurns(
        parent, false, [&] { return receiveByte(toParent[0]); }, [&] { return sendByte(toChild[1]); });
    ::close(toChild[1]);
    std::string theirs;
    char buffer[512];
    for (ssize_t got; (got = ::read(findings[0], buffer, sizeof buffer)) > 0;) {
        theirs.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(findings[0]);
    ::close(toParent[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(mine, "");
    EXPECT_EQ(theirs, "");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
