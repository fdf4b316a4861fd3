// createSdlBackend when the SDL backend is not part of the build.
#include "platform/platform.h"

#ifndef TOV_HAVE_SDL
namespace tov::platform {

std::unique_ptr<Backend> createSdlBackend(std::string* error) {
    if (error) *error = "this build has no SDL backend (built with TOV_SDL=OFF)";
    return nullptr;
}

}  // namespace tov::platform
#endif
