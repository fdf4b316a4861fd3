// The file lock held around every read of a data file: host().fileSignal, taken and given back.
#pragma once

#include "base/host.h"

namespace tov {

// Waits on host().fileSignal on construction and sets it again on destruction, so that every
// path out of a read gives the lock back. Without a file lock (some tests) it does nothing.
class FileLock {
  public:
    FileLock() : signal_(host().fileSignal.get()) {
        if (signal_) signal_->wait();
    }
    ~FileLock() {
        if (signal_) signal_->set();
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    platform::Event* signal_;
};

}  // namespace tov
