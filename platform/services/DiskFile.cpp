// Disk files over POSIX descriptors, read with pread at a position kept here.
#include "platform/services/DiskFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <vector>

// The record behind a DiskFile: fd is owned and closed by CloseDiskFile; size is taken once by
// fstat at open, so reads never pass it even if the file grows later; position lives here rather
// than in the descriptor because every read uses pread; atEnd is set only by a read that finds
// nothing left and is cleared by a seek.
struct DiskFileRecord {
  int fd = -1;
  std::int64_t size = 0;
  std::int64_t position = 0;
  bool atEnd = false;
};

namespace {

// openCount rises on each successful open and falls on each close; openedCount only ever rises.
std::atomic<int> openCount{0};
std::atomic<long long> openedCount{0};

// A null path becomes ""; "Data\Img\a.png" becomes "Data/Img/a.png".
std::string WithSlashes(const char* path) {
  std::string p = path ? path : "";
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

// Only a to z fold; any other byte, including every UTF-8 byte of 0x80 or more, must match
// exactly.
bool SameIgnoringAsciiCase(const std::string& a, const char* b) {
  std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The entry of dir whose name equals name ignoring case; the smallest such
// name when several do, so the choice does not depend on the directory order.
std::string FindEntry(const std::string& dir, const std::string& name) {
  // An empty directory means the working directory.
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return "";
  std::string best;
  while (dirent* e = ::readdir(d)) {
    // The smallest name is chosen by byte comparison, so of "Foo" and "FOO" it keeps "FOO", since
    // 'O' is 0x4F and 'o' is 0x6F.
    if (SameIgnoringAsciiCase(name, e->d_name) && (best.empty() || best > e->d_name)) best = e->d_name;
  }
  ::closedir(d);
  return best;
}

}  // namespace

std::string ResolveDiskPath(const char* rawPath) {
  std::string path = WithSlashes(rawPath);
  if (path.empty()) return "";
  if (Exists(path)) return path;
  std::string result;
  std::size_t pos = 0;
  // An absolute path keeps its leading "/"; a relative one starts from "" and looks its first
  // component up in ".".
  if (path[0] == '/') {
    result = "/";
    pos = 1;
  }
  // The <= lets the last component after the final slash be handled; the empty components of
  // "a//b" or a trailing "/" are skipped.
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string::npos) end = path.size();
    std::string component = path.substr(pos, end - pos);
    pos = end + 1;
    if (component.empty()) continue;
    std::string dir = result;
    std::string candidate = result;
    if (!candidate.empty() && candidate.back() != '/') candidate += '/';
    candidate += component;
    // "." and ".." and components that exist as written are kept unchanged; only a missing one is
    // searched. For "data/img" with "Data/img" on disk, "data" is missing, so FindEntry(".",
    // "data") gives "Data", and "Data/img" then exists as written.
    if (component != "." && component != ".." && !Exists(candidate)) {
      std::string found = FindEntry(dir.empty() ? "." : dir, component);
      // One component without a match makes the whole path unresolvable.
      if (found.empty()) return "";
      candidate = result;
      if (!candidate.empty() && candidate.back() != '/') candidate += '/';
      candidate += found;
    }
    result = candidate;
  }
  return result;
}

DiskFile OpenDiskFile(const char* path, int, int, int) {
  if (!path || !*path) return nullptr;
  std::string p = WithSlashes(path);
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  // Case resolution is tried only when the path was not found; other errors, such as permission
  // denied, return null at once.
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
    std::string resolved = ResolveDiskPath(p.c_str());
    if (!resolved.empty()) fd = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) return nullptr;
  struct stat st;
  // Anything that is not a regular file, such as a directory, is refused and its descriptor
  // closed.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  auto* f = new (std::nothrow) DiskFileRecord;
  if (!f) {
    ::close(fd);
    return nullptr;
  }
  f->fd = fd;
  f->size = st.st_size;
  ++openCount;
  ++openedCount;
  return f;
}

int CloseDiskFile(DiskFile file) {
  if (!file) return -1;
  ::close(file->fd);
  delete file;
  --openCount;
  return 0;
}

std::uint64_t ReadDiskFile(void* buffer, std::uint64_t size, std::uint64_t count, DiskFile file) {
  // A zero size or count reads nothing and leaves the at-end state unchanged.
  if (!file || size == 0 || count == 0) return 0;
  std::int64_t left = file->size - file->position;
  if (left <= 0) {
    file->atEnd = true;
    return 0;
  }
  // Only whole elements are read: with size 4, count 10 and 10 bytes left, whole is 2, so 8 bytes
  // are asked for and the last 2 are left unread.
  std::uint64_t whole = static_cast<std::uint64_t>(left) / size;
  if (count > whole) count = whole;
  std::uint64_t want = count * size;
  auto* out = static_cast<char*>(buffer);
  std::uint64_t got = 0;
  while (got < want) {
    // pread reads at the kept position plus what is already read, retries on EINTR, and stops with
    // a short result at end or on error.
    ssize_t n = ::pread(file->fd, out + got, want - got, file->position + static_cast<std::int64_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::uint64_t>(n);
  }
  // The position advances by every byte read, even part of an element, while the return counts
  // only whole elements.
  file->position += static_cast<std::int64_t>(got);
  return got / size;
}

int SeekDiskFile(DiskFile file, std::int64_t offset, int origin) {
  if (!file) return -1;
  // Any origin other than 1 or 2 counts from the start; a target past the size is accepted, and
  // the next read then sets the at-end state.
  std::int64_t base = origin == 1 ? file->position : origin == 2 ? file->size : 0;
  std::int64_t target = base + offset;
  if (target < 0) return -1;
  file->position = target;
  file->atEnd = false;
  return 0;
}

std::int64_t TellDiskFile(DiskFile file) { return file ? file->position : -1; }
int DiskFileAtEnd(DiskFile file) { return file && file->atEnd ? -1 : 0; }
int DiskFileIsIdle(DiskFile) { return 1; }
std::int64_t DiskFileSize(DiskFile file) { return file ? file->size : -1; }
int OpenDiskFileCount() { return openCount.load(); }
long long DiskFilesOpened() { return openedCount.load(); }

int ChangeWorkingDir(const char* path) {
  std::string p = WithSlashes(path);
  if (p.empty()) return -1;
  // The path is tried as written first, then case-resolved.
  if (::chdir(p.c_str()) == 0) return 0;
  std::string resolved = ResolveDiskPath(p.c_str());
  if (!resolved.empty() && ::chdir(resolved.c_str()) == 0) return 0;
  return -1;
}

std::string GetWorkingDir() {
  // The buffer starts at 4096 bytes and doubles on ERANGE; after a failure at 16 MiB it tries 32
  // MiB once, then gives up with "". Any other error also gives "".
  std::vector<char> buf(4096);
  for (;;) {
    if (::getcwd(buf.data(), buf.size())) return std::string(buf.data());
    if (errno != ERANGE || buf.size() > (1u << 24)) return "";
    buf.resize(buf.size() * 2);
  }
}

int GetWorkingDir(char* buffer, std::size_t size) {
  if (!buffer || size == 0) return -1;
  std::string dir = GetWorkingDir();
  // The copy needs room for the terminating zero: a 10-byte directory needs a size of at least 11.
  if (dir.empty() || dir.size() + 1 > size) {
    buffer[0] = 0;
    return -1;
  }
  std::memcpy(buffer, dir.c_str(), dir.size() + 1);
  return 0;
}
