// The one Host of the process.
#include "base/host.h"

namespace tov {

namespace {
Host gHost;
}

Host& host() {
    return gHost;
}

void resetHost() {
    gHost = Host{};
    gHost.fileSignal =
        std::make_unique<platform::Event>(platform::Event::Reset::Auto, true, "tov_FileSignal");
}

}  // namespace tov
