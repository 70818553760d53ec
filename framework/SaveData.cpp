#include "framework/SaveData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/Platform.h"

int persistentValues[kPersistentValueCount] = {};
const char* const saveDataPath = "Data/SaveData/savedata.dat";
bool persistentValuesUnsaved = false;

namespace {
// Whether the user has been told of the failure that left the table unsaved.
bool saveFailureReported = false;
}  // namespace

std::vector<std::uint32_t> ScrambleSaveValues(const std::vector<int>& values) {
  std::vector<std::uint32_t> words;
  words.reserve(values.size());
  std::uint32_t chain = kSaveScrambleSeed;
  for (int v : values) {
    chain = (chain ^ static_cast<std::uint32_t>(v)) + kSaveScrambleAddend;
    words.push_back(chain);
  }
  return words;
}

std::vector<int> UnscrambleSaveWords(const std::vector<std::uint32_t>& words) {
  std::vector<int> values;
  values.reserve(words.size());
  std::uint32_t previous = kSaveScrambleSeed;
  for (std::uint32_t w : words) {
    values.push_back(static_cast<int>((w - kSaveScrambleAddend) ^ previous));
    previous = w;
  }
  return values;
}

std::vector<int> SnapshotPersistentValues() {
  std::vector<int> values(persistentValues, persistentValues + kPersistentValueCount);
  values.resize(kSaveWordCount, 0);
  return values;
}

void RestorePersistentValues(const std::vector<int>& values) {
  for (int i = 0; i < kPersistentValueCount; ++i)
    persistentValues[i] = i < static_cast<int>(values.size()) ? values[i] : 0;
}

namespace {

bool WriteAll(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

bool WriteSaveData(const std::vector<int>& values, const std::string& path) {
  std::vector<std::uint32_t> words = ScrambleSaveValues(values);
  std::vector<unsigned char> bytes;
  bytes.reserve(words.size() * 4);
  for (std::uint32_t w : words) {
    bytes.push_back(static_cast<unsigned char>(w));
    bytes.push_back(static_cast<unsigned char>(w >> 8));
    bytes.push_back(static_cast<unsigned char>(w >> 16));
    bytes.push_back(static_cast<unsigned char>(w >> 24));
  }

  // The old save stays whole until the new one is complete on the disk: a
  // crash, a full disk or a failed write must never leave half a file.
  std::string temp = path + ".tmp";
  // A temporary file left by a write that was cut short is removed first, and
  // the new one is made afresh: whatever stands at that name (a stale file, a
  // link to another file) is never written through.
  ::unlink(temp.c_str());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes.data(), bytes.size());
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable; a failure here leaves a complete file.
  int dir = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

bool LoadSaveData(std::vector<int>& values, const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // Words past the table are never used, so a huge file costs nothing more
  // than a normal one.
  unsigned char bytes[kSaveWordCount * 4];
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = ::read(fd, bytes + got, sizeof bytes - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  std::vector<std::uint32_t> words;
  for (std::size_t i = 0; i + 4 <= got; i += 4)
    words.push_back(static_cast<std::uint32_t>(bytes[i]) | static_cast<std::uint32_t>(bytes[i + 1]) << 8 |
                    static_cast<std::uint32_t>(bytes[i + 2]) << 16 | static_cast<std::uint32_t>(bytes[i + 3]) << 24);
  values = UnscrambleSaveWords(words);
  return true;
}

void LoadOrCreateSaveData() {
  std::vector<int> values;
  if (LoadSaveData(values, saveDataPath)) {
    RestorePersistentValues(values);
    return;
  }
  // Only create a file when there is none: a save that exists but cannot be
  // read now is not overwritten with zeros.
  struct stat st;
  if (::stat(saveDataPath, &st) == 0) return;
  WriteSaveData(SnapshotPersistentValues(), saveDataPath);
}

void IgnoreFileSizeLimitSignal() { std::signal(SIGXFSZ, SIG_IGN); }

bool SavePersistentValues() {
  if (WriteSaveData(SnapshotPersistentValues(), saveDataPath)) {
    persistentValuesUnsaved = false;
    saveFailureReported = false;
    return true;
  }
  persistentValuesUnsaved = true;
  if (!saveFailureReported) {
    saveFailureReported = true;
    ShowMessageBox(kSaveFailedText, kSaveFailedCaption);
  }
  return false;
}

bool SavePersistentValuesAtQuit() {
  const bool toldBefore = persistentValuesUnsaved && saveFailureReported;
  if (SavePersistentValues()) return true;
  // A first failure was told just now by SavePersistentValues.
  if (toldBefore) ShowMessageBox(kSaveFailedText, kSaveFailedCaption);
  return false;
}

void ReloadPersistentValues() {
  if (persistentValuesUnsaved) return;
  std::vector<int> values;
  if (LoadSaveData(values, saveDataPath)) RestorePersistentValues(values);
}

void ResetPersistentValues() {
  std::memset(persistentValues, 0, sizeof persistentValues);
  persistentValuesUnsaved = false;
  saveFailureReported = false;
}
