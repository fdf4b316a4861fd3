// The one Host of the process.
#include "base/host.h"

namespace tov {

namespace {

struct NoWindow final : HostUi {
    void prepareForDialog() override {}
    void showCursor(int) override {}
};

Host gHost;

}  // namespace

HostUi& nullHostUi() {
    static NoWindow ui;
    return ui;
}

Host& host() {
    return gHost;
}

void resetHost() {
    // The old file lock is destroyed here, so no thread may still be waiting on it; the new one
    // starts signalled, letting the first wait through.
    gHost = Host{};
    gHost.fileSignal =
        std::make_unique<platform::Event>(platform::Event::Reset::Auto, true, "tov_FileSignal");
}

void reportOutOfMemory() {
    gHost.fatalError = 1;
}

}  // namespace tov
