// Whether this build has the SDL backend, and createSdlBackend when it has not.
#include "platform/platform.h"

namespace tov::platform {

#ifdef TOV_HAVE_SDL
bool sdlBackendBuilt() {
    return true;
}
#else
bool sdlBackendBuilt() {
    return false;
}

std::unique_ptr<Backend> createSdlBackend(std::string* error) {
    if (error) *error = "this build has no SDL backend (built with TOV_SDL=OFF)";
    return nullptr;
}
#endif

}  // namespace tov::platform
