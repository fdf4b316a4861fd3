// The start-up defaults of the configuration values.
#include "config/configuration.h"

#include "base/host.h"
#include "config/field_copy.h"
#include "platform/platform.h"

namespace tov {

// Overwrites the whole object first, so anything set earlier is lost and the member initialisers
// supply the values not assigned here.
void Configuration::setDefaults(int32_t desktopWidth, int32_t desktopHeight) {
    *this = Configuration{};
    screenWidth = desktopWidth;
    screenHeight = desktopHeight;
    copyFieldText(registryKey.data(), registryKey.size(), "tovengine\\defaultsystem");
    copyFieldText(dataDirectory.data(), dataDirectory.size(), "DATA");
    copyFieldText(soundSystemName.data(), soundSystemName.size(), "DirectSound");
    copyFieldText(drawSystemName.data(), drawSystemName.size(), "Default");
    static const std::string engineName = platform::utf8ToSjis("とばるエンジン");
    copyFieldText(window.title.data(), window.title.size(), engineName.c_str());
    // Uses the 640 x 480 client size just restored: a 1920 x 1080 desktop gives x 640 and y 300,
    // and a desktop smaller than the client gives negative positions.
    window.x = (screenWidth - window.clientWidth) / 2;
    window.y = (screenHeight - window.clientHeight) / 2;
    host().frameTimer.setFrameRate(60);
}

}  // namespace tov
