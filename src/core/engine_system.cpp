// The host object's construction and the commands posted to the main window.
#include "core/engine_system.h"

namespace tov {

EngineSystem::EngineSystem() = default;

EngineSystem::~EngineSystem() {
    // A game thread still running here would outlive the state it uses: stop it first.
    if (loopSignal) loopSignal->stop();
    if (activeSignal) activeSignal->stop();
    if (stepSignal) stepSignal->stop();
    if (gameThread.joinable()) gameThread.join();
}

void EngineSystem::postCommand(uint32_t id, int32_t param) {
    {
        std::lock_guard lock(postedMutex_);
        posted_.push_back(PostedCommand{id, param, nullptr});
    }
    if (backend) backend->wakeUp();
}

void EngineSystem::postBlockCommand(uint32_t id, char* block) {
    {
        std::lock_guard lock(postedMutex_);
        posted_.push_back(PostedCommand{id, 0, block});
    }
    if (backend) backend->wakeUp();
}

bool EngineSystem::takeCommand(PostedCommand* out) {
    std::lock_guard lock(postedMutex_);
    if (posted_.empty()) return false;
    if (out) *out = posted_.front();
    posted_.pop_front();
    return true;
}

}  // namespace tov
