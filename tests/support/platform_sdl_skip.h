// Opening the SDL backend in a test, or skipping the test when there is no display.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/platform.h"

// Opens the backend into `name`, or skips the test without a display; when TOV_REQUIRE_DISPLAY=1
// (as in CI) a missing display fails instead. A build without SDL always skips.
#define SDL_BACKEND_OR_SKIP(name)                                  \
    std::string why;                                               \
    auto name = ::tov::platform::createSdlBackend(&why);           \
    if (!name) {                                                   \
        if (::tov::platform::sdlBackendBuilt() &&                  \
            ::tov::platform::environment("TOV_REQUIRE_DISPLAY") == \
                std::optional<std::string>("1"))                   \
            FAIL() << "no display for the SDL backend: " << why;   \
        GTEST_SKIP() << "SDL backend unavailable: " << why;        \
    }
