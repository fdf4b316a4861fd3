// A scratch directory for platform tests, removed with everything in it at the end of the test.
#pragma once

#include <string>
#include <string_view>

namespace tov::test {

class PlatformTempDir {
  public:
    PlatformTempDir();
    ~PlatformTempDir();
    PlatformTempDir(const PlatformTempDir&) = delete;
    PlatformTempDir& operator=(const PlatformTempDir&) = delete;

    const std::string& path() const { return path_; }
    // Writes a file (parents created) at a path relative to the directory; returns its host path.
    std::string write(std::string_view relative, std::string_view content = "x") const;
    // Creates a directory (parents created) at a path relative to the directory.
    std::string makeDir(std::string_view relative) const;
    // The whole content of a file, or "<missing>".
    static std::string read(const std::string& hostPath);

  private:
    std::string path_;
};

}  // namespace tov::test
