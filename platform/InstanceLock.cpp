// The single-instance lock over flock(2).
#include "platform/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

std::string InstanceLockPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) {
    struct stat st;
    if (stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && access(runtime, W_OK) == 0)
      return std::string(runtime) + "/quillvarn.lock";
  }
  return "/tmp/quillvarn-" + std::to_string(static_cast<unsigned long>(getuid())) + ".lock";
}

int AcquireInstanceLock(const std::string& path) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return kLockUnavailable;
  // Only a plain file of this user counts: in a shared folder such as /tmp a
  // file that someone else made (and might keep locked) must not keep this
  // user's viewer from starting.
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid()) {
    close(fd);
    return kLockUnavailable;
  }
  int r;
  do {
    r = flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    int err = errno;
    close(fd);
    return err == EWOULDBLOCK ? kLockHeld : kLockUnavailable;
  }
  return fd;
}

void ReleaseInstanceLock(int fd) {
  if (fd < 0) return;
  // The file itself stays: removing it could let a third process lock a new
  // file while a second one still holds the old, unlinked one.
  flock(fd, LOCK_UN);
  close(fd);
}

}  // namespace platform
