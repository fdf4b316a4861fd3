// The fixture game of the engine's tests.
#include "support/core_game.h"

#include <atomic>
#include <chrono>
#include <random>

#include "platform/platform.h"

namespace tov::test {

namespace {

std::string uniqueTitle() {
    static std::atomic<int> counter{0};
    std::random_device random;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return "coretest" + std::to_string(random() ^ static_cast<unsigned>(now)) + "_" +
           std::to_string(counter++);
}

}  // namespace

CoreGame::CoreGame(std::string_view startScript, std::string_view extraKeys)
    : title(uniqueTitle()) {
    std::string config = "#Config\nSCRIPTTITLE=" + title +
                         "\nCONFIGFLAG=OTHERRUN\nSTARTSCRIPT=start.txt\nWINDOWMENU=YES\n";
    config += extraKeys;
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

void CoreGame::file(std::string_view relative, std::string_view bytes) const {
    temp.write(relative, bytes);
}

}  // namespace tov::test
