// Name table look-ups (exact and longest-prefix) beside a std::map with the same name order.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/name_table.h"

namespace {

// Times exact look-ups, longest-prefix look-ups and filling of the name table, with a std::map as
// the yardstick for the exact ones. Both containers get keys from the same fixed-seed generator,
// so equal sizes mean identical names. The look-up loops fill their container first, then step
// through the keys in insertion order and wrap at the end, so only look-ups of present names are
// timed.
struct Entry {
    char name[64];
    int id;
};

struct NameLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return tov::compareNames(a.c_str(), b.c_str()) < 0;
    }
};

// Command-like names: a few hundred capitalised words, as a command table holds.
std::vector<std::string> names(size_t count) {
    static const char* parts[] = {"Set",   "Get", "Sprite", "Text",   "Wait",   "Jump",  "Sound",
                                  "Music", "Var", "Effect", "Motion", "Window", "Click", "If"};
    std::mt19937 rng(7);
    std::vector<std::string> out;
    while (out.size() < count) {
        std::string n;
        for (int k = 0; k < 3; ++k) n += parts[rng() % 14];
        // The running number makes every name distinct even when the three words repeat. One name
        // can still begin another, as SetGetIf1 begins SetGetIf12, which is where the longest
        // match matters.
        n += std::to_string(out.size());
        out.push_back(n);
    }
    return out;
}

struct Table {
    // The table is given raw pointers; separate allocations keep the entries' addresses fixed
    // while this vector grows. Declared before the table, they are also destroyed after it.
    std::vector<std::unique_ptr<Entry>> entries;
    tov::NameTable<Entry> table;
    std::vector<std::string> keys;
    explicit Table(size_t count) : keys(names(count)) {
        for (size_t i = 0; i < keys.size(); ++i) {
            entries.push_back(std::make_unique<Entry>());
            entries.back()->id = static_cast<int>(i);
            table.insert(keys[i].c_str(), entries.back().get());
        }
    }
};

void BM_NameTableExact(benchmark::State& state) {
    Table t(static_cast<size_t>(state.range(0)));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.table.lookup(t.keys[i].c_str(), 1));
        i = (i + 1) % t.keys.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_NameTableExact)->Arg(64)->Arg(512)->Arg(4096);

// Filling a table, as a macro call with many parameters or a script with many variables does:
// each name must cost about the same however many are already in.
void BM_NameTableFill(benchmark::State& state) {
    const std::vector<std::string> keys = names(static_cast<size_t>(state.range(0)));
    // Sized once, so the addresses passed to insert stay valid; every pass reuses these entries
    // with a new table.
    std::vector<Entry> entries(keys.size());
    for (auto _ : state) {
        tov::NameTable<Entry> table;
        for (size_t i = 0; i < keys.size(); ++i) table.insert(keys[i].c_str(), &entries[i]);
        benchmark::DoNotOptimize(table.count());
    }
    // Counts names, not fills, so the rates for 512 and 8192 names compare directly.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_NameTableFill)->Arg(512)->Arg(8192)->Unit(benchmark::kMicrosecond);

void BM_NameTablePrefix(benchmark::State& state) {
    Table t(static_cast<size_t>(state.range(0)));
    std::vector<std::string> lines;
    // The name is followed directly by its arguments, as in a script line, so the look-up itself
    // must find where the name ends.
    for (const std::string& k : t.keys) lines.push_back(k + "(1,2,\"text\")");
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.table.lookup(lines[i].c_str(), 0));
        i = (i + 1) % lines.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_NameTablePrefix)->Arg(64)->Arg(512)->Arg(4096);

void BM_StdMapExact(benchmark::State& state) {
    std::vector<std::string> keys = names(static_cast<size_t>(state.range(0)));
    std::map<std::string, int, NameLess> map;
    for (size_t i = 0; i < keys.size(); ++i) map.emplace(keys[i], static_cast<int>(i));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(keys[i]));
        i = (i + 1) % keys.size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_StdMapExact)->Arg(64)->Arg(512)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
