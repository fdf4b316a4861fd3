// The null implementations of the script layer's ports.
#include "script/script_ports.h"

#include "base/unavailable.h"

namespace tov {

namespace {

struct NoMessageWindow final : MessageWindowPort {
    bool present() const override { return false; }
    const char* appendText(const char*) override { return nullptr; }
    void clearText() override {}
    void setVisible(bool) override {}
    bool clickSeen() const override { return false; }
    void setClickSeen(bool) override {}
    int32_t revealedCount() const override { return 0; }
    bool voicePlaying() const override { return false; }
};

struct NoPresentation final : PresentationPort {
    bool anySpriteBusy() override { return false; }
    void hideCursorSprite(Sprite*) override {}
    void resetPresentation() override {}
};

// Without the actions code no variable can carry a trigger list, so there is nothing to check.
struct NoTriggers final : TriggerPort {
    void checkTriggers(TriggerList*) override {}
};

struct NoPersistence final : PersistencePort {
    UnavailableNotice notice{"the system data file"};
    int readSystemData(bool) override {
        notice.report();
        return 1;
    }
    void writeSystemData() override { notice.report(); }
    int runPendingLoad() override {
        notice.report();
        return 0;
    }
};

struct NoHost final : HostPort {
    UnavailableNotice notice{"the main window"};
    int postMenuCommand(uint32_t) override {
        notice.report();
        return 0;
    }
    void presentFrame() override {}
};

// Without the plug-in host no module command can have been registered; fail rather than run a
// module without its callbacks.
struct NoModuleCommands final : ModuleCommandPort {
    UnavailableNotice notice{"the command plug-in host"};
    int runModuleCommand(ScriptState&, const CommandEntry&) override {
        notice.report();
        return 2;
    }
};

}  // namespace

MessageWindowPort& nullMessageWindow() {
    static NoMessageWindow port;
    return port;
}
PresentationPort& nullPresentation() {
    static NoPresentation port;
    return port;
}
TriggerPort& nullTriggers() {
    static NoTriggers port;
    return port;
}
PersistencePort& nullPersistence() {
    static NoPersistence port;
    return port;
}
HostPort& nullHostPort() {
    static NoHost port;
    return port;
}
ModuleCommandPort& nullModuleCommands() {
    static NoModuleCommands port;
    return port;
}

}  // namespace tov
