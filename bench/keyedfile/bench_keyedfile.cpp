// Storage engine benchmark: a control file of 999 records (add, find by
// number on index "A", walk by index, update, remove, opening a page, and the
// check of both files that opening makes) and the
// same workload on SQLite (file-backed, an index on the same keys,
// synchronous=OFF). How find cost grows with the file is measured on page
// files, whose titles allow many records (a control file holds at most 999):
// find by title in one of 999 records and in one of 100,000.
// Opening a page is measured twice: again and again on the same files, and on
// fresh copies that this process never opened (first open).
//
// Times are per operation: batch benchmarks report the per_op counter, the
// others one operation per iteration.
//
// Before the benchmarks, a probe measures what kind of machine this is for
// file reads: mapping a 128 KiB file, touching its 32 pages and unmapping it,
// beside one pread of the same bytes. Where page tables are kept by a
// hypervisor the first costs hundreds of times the second; on plain hardware
// a few times. The line goes into the report's context as "machine".
#include "icontrolfile.hpp"
#include "ipagefile.hpp"
#include "readscope.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string& workDirectory()
{
    static const std::string dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelvoran-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        return pattern + "/";
    }();
    return dir;
}

std::string path(const std::string& name)
{
    return workDirectory() + name;
}

// Control number k (1 to 999) as the program writes it: three decimal digits.
std::string numberKey(int k)
{
    char text[4] = {};
    std::snprintf(text, sizeof text, "%.03u", static_cast<unsigned>(k) % 1000U);
    return std::string(text, 3);
}

void setNumber(IControlFile& file, int k)
{
    file.clearFields();
    setFieldText(file.controlNumber, numberKey(k));
}

// The title of page k of a page file that holds many pages.
std::string pageTitle(int k)
{
    return "Page " + std::to_string(k);
}

void setTitle(IPageFile& page, int k)
{
    page.clearFields();
    setFieldText(page.pageTitle, pageTitle(k));
}

void fillControl(IControlFile& file, int k)
{
    setNumber(file, k);
    std::snprintf(file.controlTitle, sizeof file.controlTitle, "Control %d", k);
    const char* places[] = { "F0", "41", "10", "##", "F7" };
    for (int i = 0; i < 5; ++i) {
        std::snprintf(file.sysExPlace(i), 3, "%s", places[i]);
    }
    file.isSlider = 'Y';
    file.is14Bit = 'N';
    file.range2 = 127;
    file.sliderValue = k % 128;
}

void removeFiles(const std::string& base)
{
    for (const char* suffix : { ".BYT", ".BYI", ".PGE", ".PGI", ".db", ".db-journal" }) {
        std::filesystem::remove(path(base + suffix));
    }
}

void buildEngineFile(const std::string& base, int records)
{
    removeFiles(base);
    IControlFile file(path(base + ".BYT").c_str(), path(base + ".BYI").c_str(), 1);
    for (int k = 1; k <= records; ++k) {
        fillControl(file, k);
        if (file.add() != 0) {
            std::fprintf(stderr, "add %d failed\n", k);
            std::exit(1);
        }
    }
}

void buildPage(const std::string& base)
{
    IPageFile page(path(base + ".PGE").c_str(), path(base + ".PGI").c_str(), 1);
    page.clearFields();
    std::snprintf(page.pageTitle, sizeof page.pageTitle, "Benchmark page");
    page.add();
}

// A page file of `records` page records, titled "Page 1" and on.
void buildPageFile(const std::string& base, int records)
{
    removeFiles(base);
    IPageFile page(path(base + ".PGE").c_str(), path(base + ".PGI").c_str(), 1);
    for (int k = 1; k <= records; ++k) {
        setTitle(page, k);
        page.octave = 4;
        page.volume = 100;
        if (page.add() != 0) {
            std::fprintf(stderr, "add of page %d failed\n", k);
            std::exit(1);
        }
    }
}

std::vector<int> randomOrder(int records, unsigned seed)
{
    std::vector<int> order(static_cast<std::size_t>(records));
    for (int k = 0; k < records; ++k) {
        order[static_cast<std::size_t>(k)] = k + 1;
    }
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    return order;
}

benchmark::Counter perOperation(benchmark::State& state, int operations)
{
    return benchmark::Counter(static_cast<double>(operations) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---- SQLite peer -------------------------------------------------------

class Database {
public:
    explicit Database(const std::string& file)
    {
        if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) {
            std::fprintf(stderr, "sqlite3_open: %s\n", sqlite3_errmsg(db_));
            std::exit(1);
        }
        exec("PRAGMA synchronous=OFF");
    }
    ~Database() { sqlite3_close(db_); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void exec(const char* sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", sql, error);
            std::exit(1);
        }
    }
    sqlite3_stmt* prepare(const char* sql)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db_));
            std::exit(1);
        }
        return statement;
    }

private:
    sqlite3* db_ = nullptr;
};

// One prepared statement, reset after every use.
class Statement {
public:
    Statement(Database& db, const char* sql)
        : statement_(db.prepare(sql))
    {
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() { return statement_; }
    int run()
    {
        int result = sqlite3_step(statement_);
        sqlite3_reset(statement_);
        return result;
    }

private:
    sqlite3_stmt* statement_;
};

const unsigned char controlBlob[109] = {};

void createSchema(Database& db)
{
    db.exec("CREATE TABLE IF NOT EXISTS page(title TEXT PRIMARY KEY, octave INT, volume INT, row INT, value "
            "INT)");
    db.exec("CREATE TABLE IF NOT EXISTS controls(number BLOB NOT NULL, title TEXT NOT NULL, record BLOB)");
    db.exec("CREATE UNIQUE INDEX IF NOT EXISTS a ON controls(number)");
    db.exec("CREATE UNIQUE INDEX IF NOT EXISTS b ON controls(title)");
}

void insertControl(Statement& insert, int k)
{
    const std::string number = numberKey(k);
    const std::string title = "Control " + std::to_string(k);
    sqlite3_bind_blob(insert.get(), 1, number.data(), 3, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert.get(), 2, title.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(insert.get(), 3, controlBlob, sizeof controlBlob, SQLITE_STATIC);
    if (insert.run() != SQLITE_DONE) {
        std::fprintf(stderr, "insert %d failed\n", k);
        std::exit(1);
    }
}

void buildDatabase(const std::string& base, int records)
{
    removeFiles(base);
    Database db(path(base + ".db"));
    createSchema(db);
    db.exec("INSERT INTO page VALUES('Benchmark page', 4, 100, 0, 0)");
    Statement insert(db, "INSERT INTO controls VALUES(?, ?, ?)");
    db.exec("BEGIN");
    for (int k = 1; k <= records; ++k) {
        insertControl(insert, k);
    }
    db.exec("COMMIT");
}

// The SQLite peer of buildPageFile: a page table of `records` rows.
void buildPageDatabase(const std::string& base, int records)
{
    removeFiles(base);
    Database db(path(base + ".db"));
    createSchema(db);
    Statement insert(db, "INSERT INTO page VALUES(?, 4, 100, 0, 0)");
    db.exec("BEGIN");
    for (int k = 1; k <= records; ++k) {
        const std::string title = pageTitle(k);
        sqlite3_bind_text(insert.get(), 1, title.c_str(), -1, SQLITE_TRANSIENT);
        if (insert.run() != SQLITE_DONE) {
            std::fprintf(stderr, "insert of page %d failed\n", k);
            std::exit(1);
        }
    }
    db.exec("COMMIT");
}

// ---- engine benchmarks ----------------------------------------------------

void Engine_Add(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        removeFiles("add");
        state.ResumeTiming();
        IControlFile file(path("add.BYT").c_str(), path("add.BYI").c_str(), 1);
        for (int k = 1; k <= 999; ++k) {
            fillControl(file, k);
            benchmark::DoNotOptimize(file.add());
        }
    }
    state.counters["per_op"] = perOperation(state, 999);
}

// Find on index "A" of the keyed file `data` / `index` that holds records 1
// to `records`, in a random order; setKey(file, k) puts record k's key in the
// fields.
template <typename File>
void findBenchmark(benchmark::State& state, const std::string& data, const std::string& index, int records,
    void (*setKey)(File&, int))
{
    File file(path(data).c_str(), path(index).c_str(), 1);
    const std::vector<int> order = randomOrder(records, 3);
    std::size_t i = 0;
    for (auto _ : state) {
        setKey(file, order[i]);
        if (file.perform(IKeyedFile::opFind, 0, 1) != 0) {
            state.SkipWithError("find failed");
            break;
        }
        i = (i + 1) % order.size();
    }
}

void Engine_FindByNumber(benchmark::State& state)
{
    findBenchmark<IControlFile>(state, "c999.BYT", "c999.BYI", 999, setNumber);
}

void Engine_FindPageByTitle(benchmark::State& state)
{
    findBenchmark<IPageFile>(state, "p999.PGE", "p999.PGI", 999, setTitle);
}

// The growth of find cost: the same find in a file 100 times larger.
void Engine_FindPageByTitle100k(benchmark::State& state)
{
    findBenchmark<IPageFile>(state, "p100k.PGE", "p100k.PGI", 100000, setTitle);
}

void Engine_WalkByIndex(benchmark::State& state)
{
    IControlFile file(path("c999.BYT").c_str(), path("c999.BYI").c_str(), 1);
    for (auto _ : state) {
        int seen = 0;
        for (int r = file.perform(IKeyedFile::opFirst, 0, 1); r == 0;
             r = file.perform(IKeyedFile::opNext, 0, 1)) {
            ++seen;
        }
        if (seen != 999) {
            state.SkipWithError("walk incomplete");
            break;
        }
    }
    state.counters["per_op"] = perOperation(state, 999);
}

void Engine_Update(benchmark::State& state)
{
    IControlFile file(path("c999.BYT").c_str(), path("c999.BYI").c_str(), 1);
    const std::vector<int> order = randomOrder(999, 5);
    std::size_t i = 0;
    for (auto _ : state) {
        setNumber(file, order[i]);
        if (file.perform(IKeyedFile::opFind, 0, 1) != 0 || file.reread() != 0) {
            state.SkipWithError("find failed");
            break;
        }
        file.sliderValue = static_cast<std::int32_t>(i % 128);
        benchmark::DoNotOptimize(file.update());
        i = (i + 1) % order.size();
    }
}

void Engine_Remove(benchmark::State& state)
{
    const std::vector<int> order = randomOrder(999, 9);
    for (auto _ : state) {
        state.PauseTiming();
        buildEngineFile("remove", 999);
        state.ResumeTiming();
        IControlFile file(path("remove.BYT").c_str(), path("remove.BYI").c_str(), 1);
        for (int k : order) {
            setNumber(file, k);
            if (file.perform(IKeyedFile::opFind, 0, 1) != 0 || file.reread() != 0 || file.remove() != 0) {
                state.SkipWithError("remove failed");
                return;
            }
        }
    }
    state.counters["per_op"] = perOperation(state, 999);
}

// Opens the page `base` as the main window does: its page record, then a
// walk of its controls, in one read scope; false unless all 999 were read.
bool openPage(const std::string& base)
{
    const ReadScope reading;
    IPageFile page(path(base + ".PGE").c_str(), path(base + ".PGI").c_str(), 1);
    IControlFile controls(path(base + ".BYT").c_str(), path(base + ".BYI").c_str(), 1);
    benchmark::DoNotOptimize(page.perform(IKeyedFile::opFirst, 0, 1));
    int seen = 0;
    controls.clearFields();
    for (int r = controls.perform(IKeyedFile::opFirst, 0, 1); r == 0;
         r = controls.perform(IKeyedFile::opNext, 0, 1))
        ++seen;
    return seen == 999;
}

void Engine_OpenPage(benchmark::State& state)
{
    for (auto _ : state) {
        if (!openPage("c999")) {
            state.SkipWithError("open incomplete");
            break;
        }
    }
}

// Fresh copies of the files named `from` under the name `to`: files this
// process never opened, as a page opened for the first time.
void copyFiles(const std::string& from, const std::string& to, std::initializer_list<const char*> suffixes)
{
    for (const char* suffix : suffixes) {
        std::filesystem::remove(path(to + suffix));
        std::filesystem::copy_file(path(from + suffix), path(to + suffix));
    }
}

// Opening a 999-control page that this process has not opened before.
void Engine_OpenPageFirst(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        copyFiles("c999", "first", { ".PGE", ".PGI", ".BYT", ".BYI" });
        state.ResumeTiming();
        if (!openPage("first")) {
            state.SkipWithError("open incomplete");
            break;
        }
    }
}

// The check that opening a page makes of both of its keyed files (part of
// Engine_OpenPage), on its own.
void Engine_CheckPage(benchmark::State& state)
{
    IPageFile page(path("c999.PGE").c_str(), path("c999.PGI").c_str(), 1);
    IControlFile controls(path("c999.BYT").c_str(), path("c999.BYI").c_str(), 1);
    for (auto _ : state) {
        if (!page.checkFiles().empty() || !controls.checkFiles().empty()) {
            state.SkipWithError("the page's files disagree");
            break;
        }
    }
}

// ---- SQLite benchmarks ----------------------------------------------------

void Sqlite_Add(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        removeFiles("sadd");
        state.ResumeTiming();
        Database db(path("sadd.db"));
        createSchema(db);
        Statement insert(db, "INSERT INTO controls VALUES(?, ?, ?)");
        for (int k = 1; k <= 999; ++k) {
            insertControl(insert, k);
        }
    }
    state.counters["per_op"] = perOperation(state, 999);
}

// The SQLite peer of findBenchmark: `select` (whose one parameter is the key)
// in the database `base` for the keys of records 1 to `records`, in a random
// order; key(k) gives record k's key, bound as text or as a blob as its
// column holds it.
void sqliteFind(benchmark::State& state, const std::string& base, const char* select, int records,
    std::string (*key)(int), bool text)
{
    Database db(path(base + ".db"));
    Statement statement(db, select);
    const std::vector<int> order = randomOrder(records, 3);
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string bytes = key(order[i]);
        if (text) {
            sqlite3_bind_text(statement.get(), 1, bytes.c_str(), -1, SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_blob(
                statement.get(), 1, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        }
        if (sqlite3_step(statement.get()) != SQLITE_ROW) {
            state.SkipWithError("select failed");
            break;
        }
        benchmark::DoNotOptimize(sqlite3_column_blob(statement.get(), 0));
        sqlite3_reset(statement.get());
        i = (i + 1) % order.size();
    }
}

void Sqlite_FindByNumber(benchmark::State& state)
{
    sqliteFind(state, "s999", "SELECT record FROM controls WHERE number = ?", 999, numberKey, false);
}

void Sqlite_FindPageByTitle(benchmark::State& state)
{
    sqliteFind(state, "sp999", "SELECT * FROM page WHERE title = ?", 999, pageTitle, true);
}

void Sqlite_FindPageByTitle100k(benchmark::State& state)
{
    sqliteFind(state, "sp100k", "SELECT * FROM page WHERE title = ?", 100000, pageTitle, true);
}

void Sqlite_WalkByIndex(benchmark::State& state)
{
    Database db(path("s999.db"));
    Statement select(db, "SELECT number, title, record FROM controls ORDER BY number");
    for (auto _ : state) {
        int seen = 0;
        while (sqlite3_step(select.get()) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_blob(select.get(), 2));
            ++seen;
        }
        sqlite3_reset(select.get());
        if (seen != 999) {
            state.SkipWithError("walk incomplete");
            break;
        }
    }
    state.counters["per_op"] = perOperation(state, 999);
}

void Sqlite_Update(benchmark::State& state)
{
    Database db(path("s999.db"));
    Statement update(db, "UPDATE controls SET record = ? WHERE number = ?");
    const std::vector<int> order = randomOrder(999, 5);
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string number = numberKey(order[i]);
        sqlite3_bind_blob(update.get(), 1, controlBlob, sizeof controlBlob, SQLITE_STATIC);
        sqlite3_bind_blob(update.get(), 2, number.data(), 3, SQLITE_TRANSIENT);
        benchmark::DoNotOptimize(update.run());
        i = (i + 1) % order.size();
    }
}

void Sqlite_Remove(benchmark::State& state)
{
    const std::vector<int> order = randomOrder(999, 9);
    for (auto _ : state) {
        state.PauseTiming();
        buildDatabase("sremove", 999);
        state.ResumeTiming();
        Database db(path("sremove.db"));
        Statement remove(db, "DELETE FROM controls WHERE number = ?");
        for (int k : order) {
            const std::string number = numberKey(k);
            sqlite3_bind_blob(remove.get(), 1, number.data(), 3, SQLITE_TRANSIENT);
            remove.run();
        }
    }
    state.counters["per_op"] = perOperation(state, 999);
}

// Opens the page database `name` as the engine's page is opened: its page
// row, then its controls in number order; false unless all 999 were read.
bool sqliteOpenPage(const std::string& name)
{
    Database db(path(name + ".db"));
    Statement page(db, "SELECT * FROM page");
    benchmark::DoNotOptimize(page.run());
    Statement select(db, "SELECT number, title, record FROM controls ORDER BY number");
    int seen = 0;
    while (sqlite3_step(select.get()) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_blob(select.get(), 2));
        ++seen;
    }
    return seen == 999;
}

void Sqlite_OpenPage(benchmark::State& state)
{
    for (auto _ : state) {
        if (!sqliteOpenPage("s999")) {
            state.SkipWithError("open incomplete");
            break;
        }
    }
}

// ---- the kind of machine ---------------------------------------------------

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The machine line: the median cost of mapping, touching and unmapping 32
// pages of a file, and of one pread of the same bytes, with the load the
// machine carried.
std::string machineLine()
{
    constexpr std::size_t bytes = std::size_t { 128 } << 10;
    constexpr std::size_t page = 4096;
    constexpr int rounds = 21;
    const std::string name = path("probe");
    const int handle = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    std::vector<unsigned char> buffer(bytes, 1);
    if (handle < 0 || ::pwrite(handle, buffer.data(), bytes, 0) != static_cast<ssize_t>(bytes)) {
        std::perror("probe file");
        std::exit(1);
    }
    using Clock = std::chrono::steady_clock;
    auto micros = [](Clock::time_point from) {
        return std::chrono::duration<double, std::micro>(Clock::now() - from).count();
    };
    std::vector<double> mapped;
    std::vector<double> read;
    unsigned sum = 0;
    for (int round = 0; round < rounds; ++round) {
        Clock::time_point start = Clock::now();
        void* at = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, handle, 0);
        if (at == MAP_FAILED) {
            std::perror("probe mmap");
            std::exit(1);
        }
        for (std::size_t offset = 0; offset < bytes; offset += page) {
            sum += static_cast<const volatile unsigned char*>(at)[offset];
        }
        ::munmap(at, bytes);
        mapped.push_back(micros(start));
        start = Clock::now();
        if (::pread(handle, buffer.data(), bytes, 0) != static_cast<ssize_t>(bytes)) {
            std::perror("probe pread");
            std::exit(1);
        }
        read.push_back(micros(start));
    }
    ::close(handle);
    std::remove(name.c_str());
    double load = -1;
    if (std::FILE* loadFile = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(loadFile, "%lf", &load) != 1) {
            load = -1;
        }
        std::fclose(loadFile);
    }
    const double map = medianOf(mapped);
    const double pread = medianOf(read);
    char line[256];
    std::snprintf(line, sizeof line,
        "map, touch 32 pages, unmap 128 KiB: %.1fus; one pread of 128 KiB: %.1fus (%.0fx); %u cores, load "
        "%.1f%s",
        map, pread, map / pread, std::thread::hardware_concurrency(), load,
        sum == 0 ? " (probe read zeros)" : "");
    return line;
}

void Sqlite_OpenPageFirst(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        copyFiles("s999", "sfirst", { ".db" });
        state.ResumeTiming();
        if (!sqliteOpenPage("sfirst")) {
            state.SkipWithError("open incomplete");
            break;
        }
    }
}

} // namespace

BENCHMARK(Engine_Add)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Sqlite_Add)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Engine_FindByNumber)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Sqlite_FindByNumber)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Engine_FindPageByTitle)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Sqlite_FindPageByTitle)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Engine_FindPageByTitle100k)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Sqlite_FindPageByTitle100k)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Engine_WalkByIndex)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Sqlite_WalkByIndex)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Engine_Update)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Sqlite_Update)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(Engine_Remove)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Sqlite_Remove)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Engine_OpenPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Sqlite_OpenPage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Engine_OpenPageFirst)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Sqlite_OpenPageFirst)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Engine_CheckPage)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
    buildEngineFile("c999", 999);
    buildPage("c999");
    buildDatabase("s999", 999);
    buildPageFile("p999", 999);
    buildPageFile("p100k", 100000);
    buildPageDatabase("sp999", 999);
    buildPageDatabase("sp100k", 100000);

    const std::string machine = machineLine();
    std::fprintf(stderr, "machine: %s\n", machine.c_str());
    benchmark::AddCustomContext("machine", machine);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(workDirectory());
    return 0;
}
