// Where the build put the test modules, and reading what a loaded module recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "plugin/abi.h"

namespace tov::test {

inline std::string testModule(const std::string& name) {
    return std::string(TOV_BINARY_DIR) + "/plugins/test/" + name + ".tdl";
}

// The id a test module reports (TEST_MODULE_ID), or -1 without a module.
inline int moduleId(const platform::Library* module) {
    if (!module) return -1;
    auto id = reinterpret_cast<int32_t(TOV_STDCALL*)()>(module->symbol("TestModuleId"));
    return id ? id() : -1;
}

template <class Fn>
Fn moduleFunction(const platform::Library* module, const char* name) {
    return module ? reinterpret_cast<Fn>(module->symbol(name)) : nullptr;
}

}  // namespace tov::test
