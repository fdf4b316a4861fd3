// Save file speed: the stored form of a large game state (2000 variables, 300 sprites with
// motions and a text window each), written and read back. The engine's snapshot is made from
// such a state, so these are the format's share of a save and a load.
#include <benchmark/benchmark.h>

#include <string>

#include "data/save_file.h"

namespace {

// Builds one synthetic snapshot and times its trip to file bytes and back. largeState derives its
// contents from loop indexes and constants alone, so every run handles the same data. The encode
// benchmark makes the state once, then times EncodeSnapshot together with EncodeSaveFile; the
// decode benchmark prepares the file before its loop and times DecodeSaveFile followed by
// DecodeSnapshot on the snapshot part it returns.
tov::SaveSnapshot largeState() {
    tov::SaveSnapshot s;
    s.contexts.resize(3);
    s.contexts[0].ownerName = "menu_macro";
    s.contexts[0].hasLocals = true;
    s.contexts[0].locals.resize(8);
    s.contexts[1].ownerName = "start.txt";
    s.contexts[2].ownerName = "main.txt";
    for (int i = 0; i < 2000; ++i) {
        tov::StoredVariable v;
        v.name = "variable_" + std::to_string(i);
        // Every fourth variable is a text, 500 of the 2000: i = 4 gets kStoredText and a string, i
        // = 5 gets type 2 and only its word.
        v.type = i % 4 == 0 ? tov::kStoredText : 2;
        v.word = static_cast<uint32_t>(i);
        if (v.type == tov::kStoredText) v.text = "a text of some length " + std::to_string(i);
        s.variables.push_back(std::move(v));
    }
    for (int i = 0; i < 300; ++i) {
        tov::SnapshotSprite sprite;
        sprite.name = "sprite_" + std::to_string(i);
        // Cycles through 0, 1 and 2 motions, so sprites with an empty list are stored as well.
        sprite.motions.resize(i % 3);
        // Sprites 0, 10, 20 and so on, 30 of the 300, carry a text window, with textShown at half
        // of the 400 characters.
        if (i % 10 == 0) {
            sprite.state[1] = tov::kSavedSpriteTextWindow;
            sprite.text = std::string(400, 'x');
            sprite.textShown = 200;
        }
        s.sprites.push_back(std::move(sprite));
        tov::SnapshotImage image;
        image.name = "sprite_" + std::to_string(i);
        image.filled = i % 2 == 0;
        image.sourceFile = image.filled ? "" : "cg\\picture_" + std::to_string(i) + ".bmp";
        s.images.push_back(std::move(image));
    }
    s.triggers.resize(50);
    for (auto& t : s.triggers) t.actionNames = {"open"};
    return s;
}

const std::array<uint8_t, tov::kSaveFileKeySize> kKey = {'b', 'e', 'n', 'c', 'h'};

void BM_EncodeSave(benchmark::State& state) {
    const tov::SaveSnapshot s = largeState();
    for (auto _ : state) {
        std::vector<uint8_t> file = tov::EncodeSaveFile(kKey, {}, tov::EncodeSnapshot(s));
        benchmark::DoNotOptimize(file.data());
    }
}
BENCHMARK(BM_EncodeSave)->Unit(benchmark::kMillisecond);

void BM_DecodeSave(benchmark::State& state) {
    const std::vector<uint8_t> file =
        tov::EncodeSaveFile(kKey, {}, tov::EncodeSnapshot(largeState()));
    for (auto _ : state) {
        auto parts = tov::DecodeSaveFile(file.data(), file.size(), kKey);
        auto snapshot = tov::DecodeSnapshot(parts->snapshot.data(), parts->snapshot.size());
        benchmark::DoNotOptimize(snapshot.ok());
    }
}
BENCHMARK(BM_DecodeSave)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
