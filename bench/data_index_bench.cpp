// Data index speed: indexing large archives, resolving shared names, and look-ups.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/host.h"
#include "data/archive.h"
#include "data/data_index.h"
#include "data/system_data.h"
#include "platform/platform.h"

namespace {

// Measures how long the data index takes to build from archives on disk, to load from an encoded
// file and to answer name look-ups. The archives are generated once in a temporary directory and
// shared by the benchmarks. A benchmark picks its game by resetting the host and then setting the
// base directory, which must happen before the index is built. Archives and look-ups take their
// names from the same formula, so the names looked up are known to exist without a stored list.
constexpr int kEntries = 20000;
constexpr int kArchives = 10;

// An even i gives the same name in every archive: i = 4 is Picture_4.ogg in all ten. An odd i is
// offset by archive * kEntries, so i = 9 in archive 3 becomes Picture_60009.BMP; these ids cannot
// collide while i stays below kEntries. The extension follows i, not id, so shared names agree in
// it too.
std::string entryName(int archive, int i) {
    // Half of every archive's names are shared with the other archives.
    const int id = i % 2 == 0 ? i : archive * kEntries + i;
    return "Picture_" + std::to_string(id) + (i % 3 == 0 ? ".BMP" : ".ogg");
}

// Game directories with one archive of kEntries entries and with kArchives of them.
struct Games {
    std::filesystem::path root;
    std::string one, ten;

    Games() {
        root = std::filesystem::temp_directory_path() /
               ("tov-index-bench-" + std::to_string(std::random_device{}()));
        one = (root / "one").string();
        ten = (root / "ten").string();
        std::filesystem::create_directories(one);
        std::filesystem::create_directories(ten);
        for (int a = 0; a < kArchives; ++a) {
            tov::ArchiveWriter writer(static_cast<uint32_t>(a + 1));
            const uint8_t byte = 0;
            for (int i = 0; i < kEntries; ++i) {
                const std::string name = entryName(a, i);
                writer.addRaw(name.c_str(), tov::KindOfName(name.c_str()), &byte, 1, false);
            }
            const std::vector<uint8_t> bytes = writer.finish();
            auto write = [&](const std::string& dir) {
                std::ofstream out(dir + "/a" + std::to_string(a) + ".tov", std::ios::binary);
                out.write(reinterpret_cast<const char*>(bytes.data()),
                          static_cast<std::streamsize>(bytes.size()));
            };
            // Archive 0 goes into both directories, so the single-archive game holds the same
            // bytes as the first of the ten.
            if (a == 0) write(one);
            write(ten);
        }
    }
    ~Games() {
        // With an error code, a failed removal is reported there instead of thrown, and an
        // exception must not leave a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

// The archives are written on the first call, which the benchmarks make before their timed loops,
// and deleted at normal program exit.
Games& games() {
    static Games g;
    return g;
}

void build(benchmark::State& state, const std::string& dir) {
    tov::resetHost();
    tov::host().baseDirectory = dir;
    tov::ScriptTables tables;
    tov::DataIndex index;
    for (auto _ : state) {
        index.BuildDataIndex(tables, "");
        benchmark::DoNotOptimize(index.records.data());
    }
    state.counters["entries"] = static_cast<double>(index.count()) * kEntries;
}

void BM_IndexOneArchive(benchmark::State& state) {
    build(state, games().one);
}
void BM_IndexTenArchivesSharedNames(benchmark::State& state) {
    build(state, games().ten);
}

// The start of a game whose index comes from its system data file: the file read from disk and
// decoded into an emptied index (compare with index/build/1x20000, in the same run). Like the
// rebuild, each pass first clears what the pass before it made, into the same index object.
void BM_SystemDataRead(benchmark::State& state) {
    tov::resetHost();
    tov::host().baseDirectory = games().one;
    tov::ScriptTables tables;
    tov::DataIndex index;
    index.BuildDataIndex(tables, "");
    std::mt19937 random(1);
    // The fixed seed hands the encoder the same random sequence in every run.
    const std::vector<uint8_t> file = tov::EncodeSystemData(index, {}, random);
    const std::string path = games().one + "/tovsys.dat";
    tov::platform::writeFileAtomic(path, file.data(), file.size());
    for (auto _ : state) {
        index.ClearDataIndex();
        auto bytes = tov::platform::readFile(path);
        if (!bytes || !tov::DecodeSystemData(*bytes, index, nullptr).ok())
            return state.SkipWithError("the system data file did not read back");
        benchmark::DoNotOptimize(index.records.data());
    }
    state.counters["bytes"] = static_cast<double>(file.size());
}

void BM_MillionLookUps(benchmark::State& state) {
    tov::resetHost();
    tov::host().baseDirectory = games().ten;
    tov::ScriptTables tables;
    tov::DataIndex index;
    index.BuildDataIndex(tables, "");
    std::vector<std::string> names;
    std::mt19937 rng(5);
    for (int i = 0; i < 4096; ++i) {
        std::string name =
            entryName(static_cast<int>(rng() % kArchives), static_cast<int>(rng() % kEntries));
        // Letters change case at random, so the count checked below is reached only if look-ups
        // ignore case.
        for (char& c : name) c = static_cast<char>(rng() % 2 ? std::tolower(c) : std::toupper(c));
        names.push_back(name);
    }
    for (auto _ : state) {
        size_t found = 0;
        for (int i = 0; i < 1000000; ++i) {
            // There are 4096 names, a power of two, so the mask wraps the index cheaply: i = 4096
            // starts again at name 0.
            found += index.FindFileEntry(names[i & 4095].c_str(), 0xFF0 | 0xFF0000) != nullptr;
        }
        if (found != 1000000) state.SkipWithError("a look-up of an existing name failed");
        benchmark::DoNotOptimize(found);
    }
}

BENCHMARK(BM_IndexOneArchive)->Name("index/build/1x20000")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexTenArchivesSharedNames)
    ->Name("index/build/10x20000")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SystemDataRead)->Name("index/systemdata/1x20000")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MillionLookUps)->Name("index/lookup/1000000")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
