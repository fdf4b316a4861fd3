// What FFmpeg may take from one file, set once for the process before it first reads one.
#pragma once

namespace tov::platform {

// Demuxers allocate blocks of the sizes a file's header declares, and clear them, before any of
// it is read: a few hundred damaged bytes can cost gigabytes. No block may be larger than the
// largest picture a movie can have.
void limitMediaAllocations();

}  // namespace tov::platform
