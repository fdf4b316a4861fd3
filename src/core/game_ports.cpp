// The null implementations of the game's ports.
#include "core/game_ports.h"

#include "base/unavailable.h"

namespace tov {

namespace {

// Without the actions code no sprite carries a trigger: hovering and pressing change nothing.
struct NoEvents final : EventPort {
    UnavailableNotice notice{"sprite actions"};
    void sendTrigger(Sprite*, uint32_t, Sprite*) override { notice.report(); }
    int32_t eventPart(Sprite*, int32_t, int32_t) override { return 0; }
    void checkGlobalActions() override {}
    void keyboardSelect(int) override { notice.report(); }
};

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

EventPort& nullEvents() {
    static NoEvents port;
    return port;
}
SoundPort& nullSound() {
    static NoSound port;
    return port;
}
BacklogPort& nullBacklog() {
    static NoBacklog port;
    return port;
}

}  // namespace tov
