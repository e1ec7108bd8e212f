// A program killed in the middle of a change loses nothing it completed: for
// every single write of a few short workloads, a child process runs the
// workload and is killed right after that write; the files it leaves are
// opened again (and repaired) and must answer like a model of the changes
// that completed, the one the kill cut short either done or not done. Then
// adds, title changes and removes must work again.
#include "killharness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

using namespace killharness;

namespace {

std::string pageTitle(int n)
{
    char text[16];
    std::snprintf(text, sizeof text, "Page %04d", n);
    return text;
}

Record page(int n)
{
    return { { pageTitle(n) }, n };
}

Step add(Record record)
{
    return { Step::add, std::move(record), {} };
}

Step remove(const std::string& first)
{
    return { Step::remove, { { first }, 0 }, {} };
}

Step retitle(const std::string& first, const std::string& title)
{
    return { Step::retitle, { { first }, 0 }, title };
}

Step recontrolNumber(int from, int to)
{
    return { Step::renumber, { { controlNumber(from) }, 0 }, controlNumber(to) };
}

// A page's controls from new files: adds, both kinds of refused add, title
// and number changes (one of each refused), removes, and adds that reuse the
// slots of removed records.
Workload newControls()
{
    Workload w { "control file from new files", true, {}, {} };
    for (int n = 1; n <= 10; ++n) {
        w.steps.push_back(add(control(n)));
    }
    w.steps.push_back(add(control(3, "Fresh")));
    w.steps.push_back(add(control(11, control(5).keys[1])));
    w.steps.push_back(retitle(controlNumber(4), "Renamed"));
    w.steps.push_back(recontrolNumber(6, 20));
    w.steps.push_back(remove(controlNumber(2)));
    w.steps.push_back(add(control(11)));
    w.steps.push_back(retitle(controlNumber(7), control(9).keys[1]));
    w.steps.push_back(recontrolNumber(5, 1));
    w.steps.push_back(remove(controlNumber(10)));
    w.steps.push_back(add(control(12, control(2).keys[1])));
    w.steps.push_back(remove(controlNumber(1)));
    return w;
}

// Page titles from new files (18 entries a node): the first split, a refused
// add, title changes, then removals that free the first leaf, so that the
// root gives way to its one child.
Workload newPage()
{
    Workload w { "page file from new files", false, {}, {} };
    for (int n = 0; n < 20; ++n) {
        w.steps.push_back(add(page(n * 10)));
    }
    w.steps.push_back(add(page(50)));
    w.steps.push_back(retitle(pageTitle(30), pageTitle(35)));
    w.steps.push_back(retitle(pageTitle(40), pageTitle(190)));
    for (int n : { 0, 10, 20, 35, 40, 50, 60, 70, 80 }) {
        w.steps.push_back(remove(pageTitle(n)));
    }
    w.steps.push_back(add(page(5)));
    w.steps.push_back(add(page(500)));
    return w;
}

// A page file three levels deep whose last internal node is one leaf short
// of full: adds at the end split a leaf and then that internal node; removals
// free the first leaf.
Workload fullPage()
{
    Workload w { "page file of 235 titles", false, {}, {} };
    for (int n = 0; n < 235; ++n) {
        w.stored.push_back(page(n * 10));
    }
    for (int n = 235; n < 247; ++n) {
        w.steps.push_back(add(page(n * 10)));
    }
    w.steps.push_back(add(page(1500)));
    w.steps.push_back(retitle(pageTitle(1000), pageTitle(1)));
    for (int n = 0; n < 90; n += 10) {
        w.steps.push_back(remove(pageTitle(n)));
    }
    w.steps.push_back(add(page(15)));
    return w;
}

// A control file of 400 controls (titles three levels deep): a burst of adds
// between two titles, refused adds, title and number changes, and a run of
// removals that frees leaves of both indexes.
Workload fullControls()
{
    Workload w { "control file of 400 controls", true, {}, {} };
    for (int n = 1; n <= 400; ++n) {
        w.stored.push_back(control(n));
    }
    for (int i = 0; i < 15; ++i) {
        w.steps.push_back(add(control(401 + i, "Knob 150 " + std::string(1, static_cast<char>('a' + i)))));
    }
    w.steps.push_back(add(control(416, "Knob 100")));
    w.steps.push_back(add(control(50, "Another")));
    w.steps.push_back(retitle(controlNumber(120), "Knob 399 b"));
    w.steps.push_back(recontrolNumber(121, 450));
    for (int n = 200; n < 230; ++n) {
        w.steps.push_back(remove(controlNumber(n)));
    }
    w.steps.push_back(add(control(451, "Knob 215")));
    return w;
}

// Seeded changes of every kind on a control file of 420 controls stored in
// shuffled order, so that nodes of every level are met part full.
Workload mixedControls(unsigned seed)
{
    Workload w { "control file of 420 controls shuffled by seed " + std::to_string(seed), true, {}, {} };
    std::mt19937 random(seed);
    std::vector<int> numbers(420);
    for (int n = 0; n < 420; ++n) {
        numbers[static_cast<std::size_t>(n)] = n + 1;
    }
    std::shuffle(numbers.begin(), numbers.end(), random);
    for (int n : numbers) {
        w.stored.push_back(control(n));
    }
    auto any = [&] { return static_cast<int>(1 + random() % 420); };
    for (int i = 0; i < 70; ++i) {
        const int n = any();
        switch (random() % 6) {
        case 0:
            w.steps.push_back(add(control(500 + i, "Knob " + std::to_string(n) + " b")));
            break;
        case 1:
            w.steps.push_back(add(control(500 + i, control(n).keys[1])));
            break;
        case 2:
            w.steps.push_back(retitle(controlNumber(n), "Knob " + std::to_string(any()) + " c"));
            break;
        case 3:
            w.steps.push_back(recontrolNumber(n, random() % 2 == 0 ? any() : 600 + i));
            break;
        default:
            w.steps.push_back(remove(controlNumber(n)));
            break;
        }
    }
    return w;
}

// Opens the files a kill left and compares them with the model without the
// cut step and, failing that, with it; then changes them once more.
Finding checkAfterKill(const Workload& w, const std::string& base, std::size_t part, unsigned seed)
{
    auto subject = openSubject(w, base);
    IKeyedFile& file = subject->file();
    if (file.failed()) {
        return "the files could not be repaired (" + file.repairReport().fault + ")";
    }
    const std::size_t completed = part == 0 ? 0 : part - 1;
    Model without = modelAfter(w, *subject, completed);
    Model with = modelAfter(w, *subject, part);
    std::mt19937 random(seed);
    Model* model = &without;
    if (Finding asWithout = keyedmodel::checkAll(*subject, without, random, 0); !asWithout.empty()) {
        if (Finding asWith = keyedmodel::checkAll(*subject, with, random, 0); !asWith.empty()) {
            return "neither without the cut step (" + asWithout + ") nor with it (" + asWith + ")";
        }
        model = &with;
    }
    // Only a refused add cut short before its rollback leaves a key twice:
    // its own record is the one dropped.
    for (const IKeyedFile::RepairReport::DroppedRecord& gone : file.repairReport().dropped) {
        const Step* cut = part == 0 ? nullptr : &w.steps[part - 1];
        if (cut == nullptr || cut->kind != Step::add || gone.keys != cut->record.keys) {
            return "record " + std::to_string(gone.recordNumber) + " was dropped";
        }
    }
    Record fresh
        = w.controls ? Record { { "990", "After the kill" }, 7 } : Record { { "After the kill" }, 7 };
    if (Finding f = keyedmodel::addRecord(*subject, *model, fresh); !f.empty()) {
        return "after the repair: " + f;
    }
    const int changed = model->records().begin()->first;
    if (Finding f = keyedmodel::retitle(*subject, *model, changed, "Changed after the kill"); !f.empty()) {
        return "after the repair: " + f;
    }
    if (Finding f = keyedmodel::removeRecord(*subject, *model, std::prev(model->records().end())->first);
        !f.empty()) {
        return "after the repair: " + f;
    }
    return keyedmodel::checkAll(*subject, *model, random, 1);
}

// Kills the workload after each of its writes in turn; gives the number of
// kill points.
long killAtEveryWrite(const Workload& w)
{
    const std::string base = "w";
    const StartingFiles start(w, base);
    start.restore();
    const WriteMap map = countWrites(w, base);
    EXPECT_GT(map.total(), 0) << w.name;
    for (long k = 1; k <= map.total(); ++k) {
        start.restore();
        const bool killed = killedAfter(k, [&] { runWorkload(w, base); });
        const std::size_t part = map.partOf(k);
        const std::string where = w.name + ", killed after write " + std::to_string(k) + " of "
            + std::to_string(map.total()) + ", in "
            + (part == 0 ? std::string("opening") : describe(w.steps[part - 1]));
        EXPECT_TRUE(killed) << where;
        const Finding f = checkAfterKill(w, base, part, static_cast<unsigned>(k));
        if (!f.empty()) {
            ADD_FAILURE() << where << ": " << f;
            return k;
        }
    }
    return map.total();
}

} // namespace

// KELVORAN_KILL_SEEDS (a count) runs that many seeded mixed workloads
// instead of CI's one.
TEST(KillHarness, EveryKillPointLeavesFilesThatOpenAndAnswerRight)
{
    std::vector<Workload> workloads = { newControls(), newPage(), fullPage(), fullControls() };
    const char* seeds = std::getenv("KELVORAN_KILL_SEEDS");
    const int mixed = seeds != nullptr && std::atoi(seeds) > 0 ? std::atoi(seeds) : 1;
    for (int seed = 0; seed < mixed; ++seed) {
        workloads.push_back(mixedControls(static_cast<unsigned>(7 + seed)));
    }
    long points = 0;
    for (const Workload& w : workloads) {
        const long here = killAtEveryWrite(w);
        std::printf("%s: %ld kill points\n", w.name.c_str(), here);
        points += here;
    }
    std::printf("%ld kill points in all\n", points);
}
