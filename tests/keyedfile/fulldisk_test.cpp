// A full disk in the middle of a change: the change answers -1 and says the
// disk is full, no later operation answers from the half-changed index it
// left (each repairs first, or refuses while the repair cannot be written),
// and once space is free again every record is found.
//
// The disk is made full twice: through the engine's write seam (the test's
// own definition of writeToFile), and as a real file system, a 200 KiB tmpfs
// mounted in a mount namespace of a child process.
#include "icontrolfile.hpp"
#include "keyedmodel.hpp"
#include "kftest.hpp"
#include "killseam.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kftest;
using Failure = IKeyedFile::Failure;

namespace {

// A page of 27 controls: the title index's one leaf holds 27 of its 28
// entries, so the next control splits it and needs two new index nodes.
constexpr int kStored = 27;
constexpr int kControlRecord = IControlFile::recordDataSize + RecordFields::data;

std::string titleOf(int n)
{
    char text[16];
    std::snprintf(text, sizeof text, "Knob %02d", n);
    return text;
}

void setControl(IControlFile& file, int number)
{
    file.clearFields();
    char text[16];
    std::snprintf(text, sizeof text, "%.03d", number);
    setFieldText(file.controlNumber, text);
    setFieldText(file.controlTitle, titleOf(number));
}

// What went wrong in the scenario, one line each; empty when all held.
class Faults {
public:
    void check(bool held, const std::string& what)
    {
        if (!held)
            text_ << what << "\n";
    }
    std::string text() const { return text_.str(); }

private:
    std::ostringstream text_;
};

// Each stored control, searched by its number and by its title, is found as
// itself or refused as an i/o failure; a miss would mean a key lost from a
// half-changed index.
void searchAll(IControlFile& file, bool mustFind, Faults& faults, const char* when)
{
    for (int n = 1; n <= kStored; ++n) {
        for (int index : { 0, 1 }) {
            setControl(file, n);
            const int result = file.perform(IKeyedFile::opFind, index, 1);
            const std::string what = std::string(when) + ": control " + std::to_string(n) + " by "
                + (index == 0 ? "number" : "title");
            if (result == 0) {
                faults.check(std::string(file.controlTitle) == titleOf(n), what + " found another record");
            } else {
                faults.check(!mustFind, what + " not found");
                faults.check(file.lastFailure() == Failure::ioFailure, what + " missing, not refused");
            }
        }
    }
    file.perform(IKeyedFile::opFind, 0, 1);
}

int countRecords(IControlFile& file)
{
    int count = 0;
    file.clearFields();
    for (file.perform(IKeyedFile::opFirst, 0, 1); file.lastResult == 0;
         file.perform(IKeyedFile::opNext, 0, 1))
        ++count;
    return count;
}

// The scenario on the page `base`: the disk fills (fill) before three more
// controls are added, and is freed again (free).
std::string addOnAFullDisk(const std::string& base, const std::function<void()>& fill,
    const std::function<void()>& free, int error = ENOSPC)
{
    Faults faults;
    const std::string data = base + ".BYT";
    const std::string index = base + ".BYI";
    {
        IControlFile file(data.c_str(), index.c_str(), 1);
        for (int n = 1; n <= kStored; ++n) {
            setControl(file, n);
            faults.check(
                file.add() == 0, "control " + std::to_string(n) + " not added before the disk filled");
        }
    }
    IControlFile file(data.c_str(), index.c_str(), 1);
    fill();
    for (int n = kStored + 1; n <= kStored + 3; ++n) {
        setControl(file, n);
        const std::string what = "add of control " + std::to_string(n) + " on a full disk";
        faults.check(file.add() == -1, what + " answered 0");
        faults.check(file.lastFailure() == Failure::ioFailure, what + " is not an i/o failure");
        faults.check(file.lastError() == error,
            what + " gives the error " + std::strerror(file.lastError()) + ", not " + std::strerror(error));
    }
    searchAll(file, false, faults, "disk full");

    free();
    searchAll(file, true, faults, "space freed");
    setControl(file, kStored + 1);
    faults.check(file.add() == 0, "add after space was freed failed");
    faults.check(file.checkFiles().empty(), "the files disagree after space was freed: " + file.checkFiles());
    IControlFile again(data.c_str(), index.c_str(), 1);
    faults.check(!again.repairReport().repaired, "the files needed a repair when opened again");
    faults.check(countRecords(again) == kStored + 1, "not every control is found when opened again");
    return faults.text();
}

// Runs `scenario` in a child process, whose limits and mounts end with it,
// and expects it to end normally and find no fault: its text is the faults.
void expectNoFaultInAChild(const std::function<std::string()>& scenario)
{
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        ::close(report[0]);
        const std::string text = scenario();
        (void)::write(report[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with status " << status;
    EXPECT_EQ(text, "");
}

} // namespace

TEST(KeyedFileFullDisk, ThroughTheWriteSeam)
{
    // Room for one control record and one index node: the split writes its
    // new node, and the new root no longer fits.
    const std::string faults = addOnAFullDisk(
        "p", [] { killseam::setFreeSpace(kControlRecord + IIndexNode::nodeDataSize + RecordFields::data); },
        [] { killseam::setFreeSpace(-1); });
    killseam::setFreeSpace(-1);
    EXPECT_EQ(faults, "");
}

// A file size limit (ulimit -f) with SIGXFSZ ignored, as the program runs:
// a write across the limit is cut short and the rest refused with EFBIG.
// The change says the file is too large, not that the disk is full, and
// once the limit is lifted every control is found.
TEST(KeyedFileFullDisk, AtAFileSizeLimit)
{
    expectNoFaultInAChild([] {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit unlimited {};
        ::getrlimit(RLIMIT_FSIZE, &unlimited);
        std::string text = addOnAFullDisk(
            "limited",
            [] {
                // The next control record is cut in the middle, and no new
                // index node fits either.
                struct stat info { };
                ::stat("limited.BYT", &info);
                rlimit limit {};
                ::getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = static_cast<rlim_t>(info.st_size + kControlRecord / 2);
                ::setrlimit(RLIMIT_FSIZE, &limit);
            },
            [&] { ::setrlimit(RLIMIT_FSIZE, &unlimited); }, EFBIG);
        return text;
    });
}

TEST(KeyedFileFullDisk, OnASmallFileSystem)
{
    const std::string mountPoint = std::filesystem::current_path().string() + "/small";
    std::filesystem::create_directory(mountPoint);
    expectNoFaultInAChild([&] {
        std::string text;
        // The mount lives in this child's own mount namespace and ends with it.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=200k") != 0) {
            text = std::string("a 200 KiB tmpfs cannot be mounted (root is needed): ") + std::strerror(errno);
        } else {
            const std::string filler = mountPoint + "/filler";
            // Everything but one block is taken: the new control's record takes it.
            std::string fillFault;
            const auto fill = [&] {
                const int handle = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                const std::vector<char> block(4096, 'x');
                struct stat info { };
                if (handle < 0) {
                    fillFault = "the filler cannot be made";
                    return;
                }
                while (::write(handle, block.data(), block.size()) > 0) { }
                if (::fstat(handle, &info) != 0
                    || ::ftruncate(handle, info.st_size - static_cast<off_t>(block.size())) != 0)
                    fillFault
                        = std::string("the filler cannot leave one block free: ") + std::strerror(errno);
                ::close(handle);
            };
            text = addOnAFullDisk(mountPoint + "/p", fill, [&] { ::unlink(filler.c_str()); });
            if (!fillFault.empty())
                text = fillFault + "\n" + text;
        }
        return text;
    });
}

namespace {

// A change of the mixed sequence below, made on the engine and, when the
// engine answers 0, on the model. A change the engine refuses must have been
// refused for the full disk and must leave no trace.
class DiskFullSequence {
public:
    static constexpr int kPage = 120;
    static constexpr int kChanges = 40;
    // Changes made while the disk is full, before space comes back.
    static constexpr int kFullFor = 3;

    // Makes the page of kPage controls and the model of it.
    explicit DiskFullSequence(std::string base)
        : base_(std::move(base))
        , start_(2)
    {
        keyedmodel::ControlSubject subject(base_);
        for (int n = 1; n <= kPage; ++n) {
            const keyedmodel::Record record { { number(n), "Control " + number(n) }, n };
            if (keyedmodel::Finding f = keyedmodel::addRecord(subject, start_, record); !f.empty())
                ADD_FAILURE() << f;
        }
    }

    // How the page is closed: after a walk of both indexes once space is
    // back, at once when space is back, or while the disk is still full.
    // While it is full every write fails; when the page is closed on the
    // full disk only the writes that grow a file fail, as on a real disk
    // (the bytes a refused change found can then still be put back: the
    // files keep no record of them for the next opening).
    enum class Close { afterWalk, atOnce, whileFull };

    // Runs the sequence on a copy of the page; writes from the k-th on fail
    // (k 0: none fail) with `error` until kFullFor changes after the first
    // refused one, or until the page is closed (Close::whileFull). Counts
    // the writes made; returns what went wrong.
    std::string run(long k, int error, Close close, long& writes)
    {
        const std::string copy = base_ + "-run";
        writeBytes(copy + ".BYT", fileBytes(base_ + ".BYT"));
        writeBytes(copy + ".BYI", fileBytes(base_ + ".BYI"));
        std::mt19937 random(7);
        keyedmodel::Model model = start_;
        int nextNumber = kPage + 1;
        int nextTitle = 0;
        int fullUntil = -1;
        std::ostringstream faults;
        {
            keyedmodel::ControlSubject subject(copy);
            const long before = killseam::writes();
            killseam::failWritesFrom(k, error, close == Close::whileFull);
            for (int change = 0; change < kChanges; ++change) {
                const bool stayFull = close == Close::whileFull;
                if (change == fullUntil && !stayFull)
                    killseam::failWritesFrom(0);
                const bool full = k != 0 && (fullUntil == -1 || change < fullUntil || stayFull);
                const std::string refused = step(subject, model, random, nextNumber, nextTitle);
                if (refused.empty())
                    continue;
                if (!full) {
                    faults << "change " << change << ": " << refused << "\n";
                } else if (subject.file().lastFailure() != Failure::ioFailure
                    || subject.file().lastError() != error) {
                    faults << "change " << change << " on a full disk: " << refused << " as "
                           << keyedmodel::failureName(subject.file().lastFailure()) << ", error "
                           << std::strerror(subject.file().lastError()) << "\n";
                }
                if (fullUntil == -1)
                    fullUntil = change + 1 + kFullFor;
            }
            writes = killseam::writes() - before;
            if (close != Close::whileFull)
                killseam::failWritesFrom(0);
            for (int index : { 0, 1 }) {
                if (close != Close::afterWalk)
                    break;
                if (keyedmodel::Finding f = keyedmodel::checkWalk(subject, model, index, true); !f.empty())
                    faults << "before the close: " << f << "\n";
            }
        }
        killseam::failWritesFrom(0);
        keyedmodel::ControlSubject again(copy);
        if (keyedmodel::Finding f = keyedmodel::checkAll(again, model, random); !f.empty())
            faults << "opened again: " << f << "\n";
        return faults.str();
    }

private:
    static std::string number(int n)
    {
        char text[8];
        std::snprintf(text, sizeof text, "%.03d", n);
        return text;
    }

    // One change of the mix: add, retitle, renumber or remove. Empty when
    // the engine answered 0 (the model then has the change too), else what
    // was refused.
    static std::string step(keyedmodel::ControlSubject& subject, keyedmodel::Model& model,
        std::mt19937& random, int& nextNumber, int& nextTitle)
    {
        IKeyedFile& file = subject.file();
        const unsigned kind = random() % 4;
        auto pick = model.records().begin();
        std::advance(pick, static_cast<long>(random() % model.size()));
        const int id = pick->first;
        const keyedmodel::Record record = pick->second;
        if (kind == 0) {
            const keyedmodel::Record added { { number(nextNumber++), "Added " + std::to_string(nextTitle++) },
                nextNumber };
            subject.load(added);
            if (file.add() != 0)
                return "add of " + added.keys[0];
            model.add(added);
            return {};
        }
        subject.loadKey(0, record.keys[0]);
        if (file.perform(IKeyedFile::opFind, 0, 1) != 0 || file.reread() != 0)
            return "finding " + record.keys[0] + " to change it";
        if (kind == 3) {
            if (file.remove() != 0)
                return "remove of " + record.keys[0];
            model.remove(id);
            return {};
        }
        const int index = kind == 1 ? 1 : 0;
        const std::string key = kind == 1 ? "Retitled " + std::to_string(nextTitle++) : number(nextNumber++);
        subject.setKey(index, key);
        if (file.update() != 0)
            return "update of " + record.keys[0] + " to " + key;
        model.rekey(id, index, key);
        return {};
    }

    std::string base_;
    keyedmodel::Model start_;
};

} // namespace

// Every write of a mixed sequence of changes in turn is the first that the
// full disk refuses; a few changes later space is back, and the page is
// closed and opened again. Exactly the changes that answered 0 are stored,
// and every walk ends at the end of the order.
TEST(KeyedFileFullDisk, EveryWriteOfAMixedSequence)
{
    using Close = DiskFullSequence::Close;
    DiskFullSequence sequence("mixed");
    long writes = 0;
    ASSERT_EQ(sequence.run(0, ENOSPC, Close::afterWalk, writes), "");
    ASSERT_GT(writes, 0);
    const std::pair<Close, const char*> closes[] = { { Close::afterWalk, "closed after a walk" },
        { Close::atOnce, "closed as space came back" }, { Close::whileFull, "closed on the full disk" } };
    for (const auto& [close, how] : closes) {
        for (long k = 1; k <= writes; ++k) {
            long made = 0;
            const std::string faults = sequence.run(k, ENOSPC, close, made);
            EXPECT_EQ(faults, "") << "the disk full from write " << k << " of " << writes << ", " << how;
        }
    }
    std::printf("disk-full points run over: %ld, each with three ways to close\n", writes);
}
