// The null implementations of the game's ports.
#include "core/game_ports.h"

#include "base/unavailable.h"

namespace tov {

namespace {

struct NoSound final : SoundPort {
    UnavailableNotice notice{"sound"};
    void pause() override { notice.report(); }
    void resume() override { notice.report(); }
    void update() override {}
    void stopVoiceAndSounds() override { notice.report(); }
    void setVoiceVolume(float) override { notice.report(); }
};

struct NoBacklog final : BacklogPort {
    UnavailableNotice notice{"the backlog"};
    void writeLog() override { notice.report(); }
};

}  // namespace

SoundPort& nullSound() {
    static NoSound port;
    return port;
}
BacklogPort& nullBacklog() {
    static NoBacklog port;
    return port;
}

}  // namespace tov
