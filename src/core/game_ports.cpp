// The null implementations of the game's ports.
#include "core/game_ports.h"

#include "base/unavailable.h"

namespace tov {

namespace {

struct NoBacklog final : BacklogPort {
    UnavailableNotice notice{"the backlog"};
    void writeLog() override { notice.report(); }
};

}  // namespace

BacklogPort& nullBacklog() {
    static NoBacklog port;
    return port;
}

}  // namespace tov
