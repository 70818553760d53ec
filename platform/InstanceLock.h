// The single-instance lock: an advisory lock on a file that the system drops
// when the process ends, so a crashed run never blocks the next start.
#pragma once

#include <string>

namespace platform {
// The lock file of this user: $XDG_RUNTIME_DIR/quillvarn.lock, or
// /tmp/quillvarn-<uid>.lock without a runtime directory.
std::string InstanceLockPath();
// Takes the lock without waiting: a descriptor to keep, kLockHeld when another
// process (or another open of the same file) holds it, kLockUnavailable when
// the file cannot be opened at all (then nothing can tell a second instance).
constexpr int kLockHeld = -1;
constexpr int kLockUnavailable = -2;
int AcquireInstanceLock(const std::string& path);
void ReleaseInstanceLock(int fd);
}  // namespace platform
