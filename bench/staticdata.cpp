// Static rows read from the three database forms side by side: one row by id, and a whole table,
// with the row cache emptied before every read so the database itself is measured. The engine's
// page cache stays warm, as it does in the game; the cold whole-table load opens the file afresh.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <unistd.h>

#include "platform/ClassInfo.h"
#include "services/XKCerodVfs.h"
#include "services/XKDatabase.h"
#include "services/XKGameDataFiles.h"
#include "services/XKGameDataLoader.h"
#include "services/XKStaticObject.h"

namespace {

// The table's ids run from 1 to this number, and the whole-table loads check their row count
// against it.
constexpr int kRows = 2000;

class BenchRow : public XKStaticObject {
    PLATFORM_CLASS(BenchRow)
public:
    static std::shared_ptr<BenchRow> create() { return std::make_shared<BenchRow>(); }
    void initWithDictionary(const platform::Dictionary& row) override {
        XKStaticObject::initWithDictionary(row);
        level = static_cast<int>(xkrow::integer(row, "level"));
        rate = xkrow::real(row, "output_rate");
        text = xkrow::text(row, "description");
    }
    int level = 0;
    double rate = 0;
    std::string text;
};

// The text is made once and handed to all three builds, so the forms hold the same rows. The rate
// is a whole number below 100000 divided by ten, so a draw of 12345 is stored as 1234.5.
std::string tableSql() {
    std::string sql =
        "CREATE TABLE bench_row (id INTEGER PRIMARY KEY, name TEXT, level INTEGER, output_rate REAL, description TEXT);\n";
    std::mt19937 rng(7);
    for (int i = 1; i <= kRows; ++i) {
        sql += "INSERT INTO bench_row VALUES (" + std::to_string(i) + ", 'Row " + std::to_string(i) + "', " +
               std::to_string(rng() % 30) + ", " + std::to_string((rng() % 100000) / 10.0) + ", 'A description of row " +
               std::to_string(i) + " with some text to fill the page a little');\n";
    }
    return sql;
}

// Owns the directory with the three databases for the life of the process. The constructor also
// registers the row class and its table name, so a benchmark has to go through files() before it
// reads a row; useForm() does that.
struct Files {
    Files() {
        // The process id keeps two runs at the same time out of each other's files.
        dir = std::filesystem::temp_directory_path() / ("qv_bench_staticdata_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const std::string sql = tableSql();
        xkBuildGameDatabase(sql, dir / "plain.db", XKGameDataForm::Plain);
        xkBuildGameDatabase(sql, dir / "key.db", XKGameDataForm::Key, XKGameDataLoader::fastInverseSquareRoot());
        xkBuildGameDatabase(sql, dir / "cerod.db", XKGameDataForm::Cerod, "bench pass phrase");
        platform::ClassRegistry::shared().registerClass(BenchRow::staticClassInfo());
        XKGameDataLoader::registerTableName("bench_row", BenchRow::staticClassInfo());
    }
    ~Files() {
        // With an error code a failed removal is ignored; the other overload would throw out of a
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
};

// Built on the first call and kept until the process exits, so the benchmarks share one set of
// files.
Files& files() {
    static Files f;
    return f;
}

// Opens one form (0 plain, 1 key, 2 compressed-encrypted) as the shared loader's database.
bool useForm(int form) {
    const auto& dir = files().dir;
    // Stays null for a form outside 0 to 2 or a failed open, and both end in false below.
    std::unique_ptr<XKDatabase> db;
    if (form == 0) db = XKDatabase::open((dir / "plain.db").string(), true);
    if (form == 1) {
        db = XKDatabase::open((dir / "key.db").string(), true);
        // The key has to be set before the integrity check reads the file. A refused key drops the
        // database, so it counts as not opened.
        if (db && !db->setKey(XKGameDataLoader::fastInverseSquareRoot())) db.reset();
    }
    // This form takes its pass phrase inside the name passed to open, so there is no separate key
    // step.
    if (form == 2) db = XKDatabase::open(xkcerod::nameFor("bench pass phrase", (dir / "cerod.db").string()), true);
    if (!db || !XKGameDataLoader::checkIntegrityOfDatabase(*db)) return false;
    // From here on the shared loader owns the database, in place of the one used by the benchmark
    // before.
    XKGameDataLoader::sharedInstance()->useDatabaseQueue(XKDatabaseQueue::create(std::move(db), ""));
    return true;
}

// Indexed by the form number, so the order has to match useForm() and the DenseRange(0, 2) below.
const char* kFormNames[] = {"plain", "key", "cerod"};

void BM_LookupById(benchmark::State& state) {
    const int form = static_cast<int>(state.range(0));
    if (!useForm(form)) return state.SkipWithError("cannot open");
    state.SetLabel(kFormNames[form]);
    // The same seed for each form gives the same sequence of ids. 1 + rng() % 2000 runs from 1 to
    // 2000, so each lookup asks for a row that exists.
    std::mt19937 rng(11);
    for (int i = 0; i < 200; ++i) XKStaticObject::lookupObjectById<BenchRow>(static_cast<int>(1 + rng() % kRows));  // warm the pages
    for (auto _ : state) {
        // The clearing is part of the timed work, equally for all three forms. Without it a
        // repeated id could be answered from the row cache.
        XKStaticObject::clearObjectAndQueryCache();
        auto row = XKStaticObject::lookupObjectById<BenchRow>(static_cast<int>(1 + rng() % kRows));
        benchmark::DoNotOptimize(row);
    }
}

void BM_LoadWholeTable(benchmark::State& state) {
    const int form = static_cast<int>(state.range(0));
    if (!useForm(form)) return state.SkipWithError("cannot open");
    state.SetLabel(kFormNames[form]);
    // One load before the timing fills the engine's page cache; the rows it leaves in the row
    // cache are cleared in the loop.
    XKStaticObject::getAllObjectsByClass<BenchRow>();
    for (auto _ : state) {
        XKStaticObject::clearObjectAndQueryCache();
        auto rows = XKStaticObject::getAllObjectsByClass<BenchRow>();
        if (rows.size() != kRows) state.SkipWithError("short table");
        benchmark::DoNotOptimize(rows);
    }
    // Reported as rows per second: 10 iterations count as 20,000 items.
    state.SetItemsProcessed(state.iterations() * kRows);
}

// The same with the page cache gone: the file is opened afresh for every load, so every page is
// read (and, for the compressed-encrypted form, inflated and decrypted) again.
void BM_LoadWholeTableCold(benchmark::State& state) {
    const int form = static_cast<int>(state.range(0));
    state.SetLabel(kFormNames[form]);
    for (auto _ : state) {
        // Opening the file and checking its integrity fall inside the timing, so this figure
        // covers more than the read of the rows.
        if (!useForm(form)) return state.SkipWithError("cannot open");
        auto rows = XKStaticObject::getAllObjectsByClass<BenchRow>();
        if (rows.size() != kRows) state.SkipWithError("short table");
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

}  // namespace

PLATFORM_CLASS_IMPL(BenchRow, XKStaticObject)

BENCHMARK(BM_LookupById)->DenseRange(0, 2);
BENCHMARK(BM_LoadWholeTable)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWholeTableCold)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
