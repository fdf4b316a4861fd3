// Dynamic libraries through dlopen.
#include <dlfcn.h>
#include <sys/stat.h>

#include "platform/platform.h"

namespace tov::platform {

std::unique_ptr<Library> Library::open(const std::string& path, std::string* error) {
    // dlopen reads a FIFO as it reads a file, and so would wait for a writer for ever. A bare
    // name is a system library that the loader looks up.
    struct stat st {};
    if (path.find('/') != std::string::npos &&
        (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))) {
        if (error) *error = path + ": not a regular file";
        return nullptr;
    }
    // RTLD_LOCAL keeps one module's symbols from satisfying another's, as separate DLLs are.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error) {
            const char* why = dlerror();
            *error = why ? why : "cannot load " + path;
        }
        return nullptr;
    }
    return std::unique_ptr<Library>(new Library(handle));
}

Library::Library(void* handle) : handle_(handle) {}

Library::~Library() {
    if (handle_) dlclose(handle_);
}

void* Library::symbol(const char* name) const {
    if (!handle_ || !name) return nullptr;
    return dlsym(handle_, name);
}

}  // namespace tov::platform
