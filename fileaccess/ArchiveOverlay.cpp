// The archive overlay: the file-access table's operations, which serve a path
// from the archive beside its folder before the disk.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "fileaccess/ArchiveInternal.h"
#include "platform/services/CodePage.h"
#include "platform/services/KitServices.h"

namespace {

constexpr int kMaxOpenFiles = 32768;
constexpr int kMaxArchives = 4096;
constexpr Stream kStreamTag = 0xF0000000u;

struct OverlayFile {
  bool inArchive = false;
  DiskFile disk = nullptr;
  int archiveIndex = -1;
  ArchiveStream stream;
};

struct ArchiveSlot {
  int references = 0;
  Archive archive;
  std::string path;  // the upper-case candidate path
};

struct LastMapping {
  std::size_t prefixLength = 0;  // 0 = empty
  std::string path;              // upper-case archive path
  std::string diskPath;          // the same as found on the disk
  int index = -1;
};

struct Overlay {
  std::vector<std::unique_ptr<OverlayFile>> files = std::vector<std::unique_ptr<OverlayFile>>(kMaxOpenFiles);
  int fileCount = 0;
  std::vector<std::unique_ptr<ArchiveSlot>> archives = std::vector<std::unique_ptr<ArchiveSlot>>(kMaxArchives);
  int archiveCount = 0;
  LastMapping lastMapping;
  // Upper-case candidate paths that hold no archive (none on the disk, or not
  // a valid one), so that opening a disk file costs no probe of its folders.
  std::unordered_set<std::string> absentArchives;
  KitLock lock;
  bool initialised = false;
  bool keySet = false;
  char keyString[64] = {};
};

// Never destroyed: files may still be closed while the program ends.
Overlay& State() {
  static Overlay* overlay = new Overlay;
  return *overlay;
}

OverlayFile* Record(Stream stream) {
  if ((stream & kStreamTag) != kStreamTag) return nullptr;
  std::size_t slot = stream & 0x0FFFFFFFu;
  Overlay& o = State();
  return slot < o.files.size() ? o.files[slot].get() : nullptr;
}

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  return s;
}

bool IsSep(char c) { return c == '\\' || c == '/'; }

// Calls tryPrefix(end) for each directory prefix full[0, end) of the path,
// shallowest first, until it returns true; a leading "\\" or "/" belongs to
// the first prefix, and an empty component ends the walk. Returns the end of
// the accepted prefix, or npos.
template <class F>
std::size_t WalkCandidates(const std::string& full, F tryPrefix) {
  std::size_t i = 0;
  if (full.size() >= 2 && IsSep(full[0]) && IsSep(full[1])) i = 2;
  else if (!full.empty() && IsSep(full[0])) i = 1;
  for (;;) {
    std::size_t end = i;
    while (end < full.size() && !IsSep(full[end])) ++end;
    if (end == full.size() || end == i) return std::string::npos;
    if (tryPrefix(end)) return end;
    i = end + 1;
  }
}

void DropReference(int index) {
  Overlay& o = State();
  if (index >= 0 && index < kMaxArchives && o.archives[index] && o.archives[index]->references > 0)
    --o.archives[index]->references;
}

int AcquireArchive(const std::string& upperPath, const std::string& diskPath, int hint) {
  Overlay& o = State();
  if (hint >= 0 && hint < kMaxArchives && o.archives[hint] && o.archives[hint]->path == upperPath) {
    ++o.archives[hint]->references;
    return hint;
  }
  int empty = -1;
  for (int i = 0; i < kMaxArchives; ++i) {
    if (!o.archives[i]) {
      if (empty < 0) empty = i;
      continue;
    }
    // Both are upper-cased already, so plain equality ignores the case of a to z.
    if (o.archives[i]->path == upperPath) {
      ++o.archives[i]->references;
      return i;
    }
  }
  if (o.archiveCount >= kMaxArchives) {
    ReleaseUnusedArchives();
    if (o.archiveCount >= kMaxArchives) return -1;
    empty = -1;
  }
  if (empty < 0) {
    for (int i = 0; i < kMaxArchives && empty < 0; ++i)
      if (!o.archives[i]) empty = i;
    if (empty < 0) return -1;
  }
  auto slot = std::unique_ptr<ArchiveSlot>(new (std::nothrow) ArchiveSlot);
  if (!slot) return -1;
  if (OpenArchiveFile(slot->archive, diskPath.c_str(), o.keySet ? o.keyString : nullptr) != 0) {
    // Bounded: a run that somehow meets this many folders simply probes again.
    if (o.absentArchives.size() >= 65536) o.absentArchives.clear();
    o.absentArchives.insert(upperPath);
    return -1;
  }
  slot->references = 1;
  slot->path = upperPath;
  o.archives[empty] = std::move(slot);
  ++o.archiveCount;
  return empty;
}

// Finds the archive that serves the path: its index (one reference taken) and
// the path inside it in the archive's name code page. -1 when none does.
int MapPathToArchive(const char* path, int& index, std::string& inside) {
  Overlay& o = State();
  const std::string full = BuildFullPath(path);
  const std::string upper = UpperAscii(full);
  std::size_t prefix = std::string::npos;
  LastMapping& last = o.lastMapping;
  if (last.prefixLength > 0 && upper.size() > last.prefixLength &&
      upper.compare(0, last.prefixLength, last.path, 0, last.prefixLength) == 0 && IsSep(upper[last.prefixLength])) {
    index = AcquireArchive(last.path, last.diskPath, last.index);
    if (index < 0) return -1;
    prefix = last.prefixLength;
  } else {
    prefix = WalkCandidates(upper, [&](std::size_t end) {
      // The directories are taken as written, so only the archive's own name
      // needs the case-insensitive look-up on the disk.
      std::string candidate = upper.substr(0, end) + ".DXA";
      if (o.absentArchives.count(candidate)) return false;
      int found = AcquireArchive(candidate, full.substr(0, end) + ".DXA", -1);
      if (found < 0) return false;
      index = found;
      last = LastMapping{end, candidate, full.substr(0, end) + ".DXA", found};
      return true;
    });
    if (prefix == std::string::npos) return -1;
  }
  const std::string rest = upper.substr(prefix + 1);
  if (!RecodeString(rest, CodePageUtf8, o.archives[index]->archive.codePage, inside)) {
    // A name the archive's code page cannot spell is not in the archive.
    DropReference(index);
    return -1;
  }
  return 0;
}

// Sets up in the record what an open of the path serves: the file from the
// archive that maps the path when its stream opens (a compressed stream that
// does not decode whole does not), else the disk file of the caller's path.
// False when neither serves the path. The size query (OverlayFileSize)
// decides in the same order, so that a size is reported exactly for what an
// open serves.
bool OpenServedFile(const char* path, int useCache, int async, OverlayFile& record) {
  Overlay& o = State();
  int index = -1;
  std::string inside;
  if (MapPathToArchive(path, index, inside) == 0) {
    if (OpenArchiveStream(record.stream, o.archives[index]->archive, inside, async) == 0) {
      record.inArchive = true;
      record.archiveIndex = index;
      return true;
    }
    DropReference(index);
  }
  record.disk = OpenDiskFile(path, useCache, 1, async);
  return record.disk != nullptr;
}

}  // namespace

std::vector<std::string> ArchiveCandidates(const std::string& fullPath) {
  std::vector<std::string> out;
  WalkCandidates(fullPath, [&](std::size_t end) {
    out.push_back(fullPath.substr(0, end) + ".DXA");
    return false;
  });
  return out;
}

void ReleaseUnusedArchives() {
  Overlay& o = State();
  for (auto& slot : o.archives) {
    if (slot && slot->references < 1) {
      ShutDownArchive(slot->archive);
      slot.reset();
      --o.archiveCount;
    }
  }
}

std::vector<OverlayArchiveInfo> OverlayArchives() {
  std::vector<OverlayArchiveInfo> out;
  for (auto& slot : State().archives)
    if (slot) out.push_back({slot->path, slot->references});
  return out;
}

int OverlayOpenFileCount() { return State().fileCount; }

void ForgetArchiveProbes() {
  Overlay& o = State();
  std::lock_guard<std::recursive_mutex> guard(o.lock.mutex);
  o.absentArchives.clear();
}

std::int64_t OverlayFileSize(const char* path) {
  Overlay& o = State();
  if (!o.initialised) InitArchiveOverlay();
  if (!path) return -1;
  std::lock_guard<std::recursive_mutex> guard(o.lock.mutex);
  // As OpenServedFile decides, without decoding: the archive's file when its
  // stream would open, else the disk's.
  int index = -1;
  std::string inside;
  if (MapPathToArchive(path, index, inside) == 0) {
    const std::int64_t size = ArchiveFileServedSize(o.archives[index]->archive, inside);
    DropReference(index);
    if (size >= 0) return size;
  }
  DiskFile disk = OpenDiskFile(path, 0, 1, 0);
  if (!disk) return -1;
  const std::int64_t size = DiskFileSize(disk);
  CloseDiskFile(disk);
  return size;
}

int InitArchiveOverlay() {
  Overlay& o = State();
  if (o.initialised) return -1;
  InitLock(&o.lock);
  ReleaseUnusedArchives();
  // A mapping from an earlier run of the overlay may name an archive that has
  // changed or gone since.
  o.lastMapping = LastMapping{};
  o.absentArchives.clear();
  o.initialised = true;
  return 0;
}

int TerminateArchiveOverlay() {
  Overlay& o = State();
  if (!o.initialised) return -1;
  ReleaseUnusedArchives();
  o.lastMapping = LastMapping{};
  o.absentArchives.clear();
  DeleteLock(&o.lock);
  o.initialised = false;
  return 0;
}

int SetOverlayKey(const char* keyString) {
  Overlay& o = State();
  if (!keyString) {
    o.keySet = false;
    return 0;
  }
  std::size_t n = std::min<std::size_t>(std::strlen(keyString), 63);
  std::memcpy(o.keyString, keyString, n);
  o.keyString[n] = 0;
  o.keySet = true;
  return 0;
}

int SetArchiveKey(const char* keyString) { return SetOverlayKey(keyString); }

Stream OpenOverlayFile(const char* path, int useCache, int, int async) {
  Overlay& o = State();
  if (!o.initialised) InitArchiveOverlay();
  if (!path) return 0;
  std::lock_guard<std::recursive_mutex> guard(o.lock.mutex);
  if (o.fileCount >= kMaxOpenFiles) {
    WriteErrorLog("同時に開けるファイルの数が限界を超えました\n");
    return 0;
  }
  std::size_t slot = 0;
  while (slot < o.files.size() && o.files[slot]) ++slot;
  if (slot == o.files.size()) return 0;
  auto record = std::unique_ptr<OverlayFile>(new (std::nothrow) OverlayFile);
  if (!record) {
    WriteErrorLog("ファイルの情報を格納するメモリの確保に失敗しました\n");
    return 0;
  }
  if (!OpenServedFile(path, useCache, async, *record)) return 0;
  o.files[slot] = std::move(record);
  ++o.fileCount;
  return static_cast<Stream>(slot) | kStreamTag;
}

int CloseOverlayFile(Stream stream) {
  Overlay& o = State();
  std::lock_guard<std::recursive_mutex> guard(o.lock.mutex);
  OverlayFile* f = Record(stream);
  if (!f) return -1;
  if (f->inArchive) {
    DropReference(f->archiveIndex);
    CloseArchiveStream(f->stream);
  } else {
    CloseDiskFile(f->disk);
  }
  o.files[stream & 0x0FFFFFFFu].reset();
  --o.fileCount;
  return 0;
}

std::int64_t TellOverlayFile(Stream stream) {
  OverlayFile* f = Record(stream);
  if (!f) return -1;
  return f->inArchive ? TellArchiveStream(f->stream) : TellDiskFile(f->disk);
}

int SeekOverlayFile(Stream stream, std::int64_t offset, int origin) {
  OverlayFile* f = Record(stream);
  if (!f) return -1;
  return f->inArchive ? SeekArchiveStream(f->stream, offset, origin) : SeekDiskFile(f->disk, offset, origin);
}

std::uint64_t ReadOverlayFile(void* buffer, std::uint64_t size, std::uint64_t count, Stream stream) {
  OverlayFile* f = Record(stream);
  if (!f || size == 0 || count == 0) return 0;
  if (!f->inArchive) return ReadDiskFile(buffer, size, count, f->disk);
  if (count > ArchiveNone / size) count = ArchiveNone / size;
  // The bytes of a partial last element stay read, as on the disk side of the
  // format's own reader.
  return ReadArchiveStream(f->stream, buffer, size * count) / size;
}

int OverlayFileAtEnd(Stream stream) {
  OverlayFile* f = Record(stream);
  if (!f) return -1;
  return f->inArchive ? ArchiveStreamAtEnd(f->stream) : DiskFileAtEnd(f->disk);
}

int OverlayFileIsIdle(Stream stream) {
  OverlayFile* f = Record(stream);
  if (!f) return -1;
  return f->inArchive ? ArchiveStreamIsIdle(f->stream) : DiskFileIsIdle(f->disk);
}

int OverlayFileFromArchive(Stream stream) {
  OverlayFile* f = Record(stream);
  if (!f) return -1;
  return f->inArchive ? 1 : 0;
}

int ChangeOverlayDir(const char* path) {
  ChangeWorkingDir(path);
  return 0;
}

int GetOverlayDir(std::string* out) {
  if (out) *out = GetWorkingDir();
  return 0;
}

// A working directory longer than the buffer is refused, not cut or overrun.
int GetOverlayDirSized(char* buffer, std::size_t size) { return GetWorkingDir(buffer, size); }

// Directory search through the table is not used by the program.
int FindFirstOverlay(const char*, FileFindInfo*) { return -1; }
int FindNextOverlay(int, FileFindInfo*) { return -1; }
int CloseOverlayFind(int) { return 0; }
