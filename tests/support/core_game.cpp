// The fixture game of the engine's tests.
#include "support/core_game.h"

#include <atomic>
#include <chrono>
#include <random>

#include "platform/platform.h"

namespace tov::test {

namespace {

// Builds a throwaway game on disk that an engine can be started on. The constructor takes a title
// made of random bits, the clock and a per-process counter, writes the configuration and start
// script as Shift-JIS, and redirects the settings store into the same temporary directory. Further
// scripts, bitmaps and plain files are added through the same directory object, so they have to be
// written before the engine reads them.
std::string uniqueTitle() {
    static std::atomic<int> counter{0};
    std::random_device random;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return "coretest" + std::to_string(random() ^ static_cast<unsigned>(now)) + "_" +
           std::to_string(counter++);
}

}  // namespace

CoreGame::CoreGame(std::string_view startScript, std::string_view extraKeys,
                   std::string_view configFlags)
    : title(uniqueTitle()) {
    std::string config = "#Config\nSCRIPTTITLE=" + title +
                         "\nCONFIGFLAG=" + std::string(configFlags) +
                         "\nSTARTSCRIPT=start.txt\nWINDOWMENU=YES\n";
    config += extraKeys;
    // Extra keys may come without a final newline; without this one, "A=1" would run into
    // "#ConfigEnd" on the same line.
    if (!config.empty() && config.back() != '\n') config += '\n';
    config += "#ConfigEnd\n";
    temp.write("tovcfg.txt", platform::utf8ToSjis(config));
    script("start.txt", startScript);
    // The registry stand-in of the run stays inside the fixture.
    platform::setSettingsFile(temp.path() + "/registry.txt");
}

void CoreGame::script(std::string_view name, std::string_view utf8) const {
    temp.write("SCRIPT/" + std::string(name), platform::utf8ToSjis(utf8));
}

void CoreGame::bitmap(std::string_view relative, int width, int height, uint32_t rgb) const {
    // Bitmap rows are padded to a multiple of 4 bytes: width 5 needs 15 bytes, and (15 + 3) & ~3
    // gives 16.
    const uint32_t rowBytes = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    const uint32_t pixelBytes = rowBytes * static_cast<uint32_t>(height);
    std::string out;
    auto u16 = [&](uint32_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    out += "BM";
    u32(14 + 40 + pixelBytes);
    u32(0);
    u32(14 + 40);
    u32(40);
    u32(static_cast<uint32_t>(width));
    u32(static_cast<uint32_t>(height));
    u16(1);
    u16(24);
    u32(0);
    u32(pixelBytes);
    u32(2835);
    u32(2835);
    u32(0);
    u32(0);
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            // Bitmap pixels are stored blue first, so 0x112233 becomes 33 22 11. With all rows
            // alike, the bottom-up row order makes no difference.
            row += static_cast<char>(rgb & 0xFF);
            row += static_cast<char>((rgb >> 8) & 0xFF);
            row += static_cast<char>((rgb >> 16) & 0xFF);
        }
        row.resize(rowBytes, '\0');
        out += row;
    }
    temp.write(relative, out);
}

void CoreGame::file(std::string_view relative, std::string_view bytes) const {
    temp.write(relative, bytes);
}

}  // namespace tov::test
