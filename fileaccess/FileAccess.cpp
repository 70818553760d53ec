// The file-access table, absolute paths, file handles and the text line
// reader with its encoding detection.
#include "fileaccess/FileAccess.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "fileaccess/ArchiveAccess.h"
#include "platform/services/DiskFile.h"
#include "platform/services/KitServices.h"

// ---------------------------------------------------------------------------
// The table and its dispatchers.

namespace {

constexpr FileAccessTable kOverlayTable = {
    OpenOverlayFile,    CloseOverlayFile,   TellOverlayFile,     SeekOverlayFile,
    ReadOverlayFile,    OverlayFileAtEnd,   OverlayFileIsIdle,   OverlayFileFromArchive,
    ChangeOverlayDir,   GetOverlayDir,      GetOverlayDirSized,  FindFirstOverlay,
    FindNextOverlay,    CloseOverlayFind,
};

FileHandleStreamOps fileHandleStreamOps = {};
bool fileHandlesReady = false;
std::string startDirectory;

}  // namespace

FileAccessTable fileAccessTable = kOverlayTable;

int SelectFileAccessTable(const FileAccessTable* table) {
  if (table) return -1;
  fileAccessTable = kOverlayTable;
  return 0;
}

const FileAccessTable& GetFileAccessTable() { return fileAccessTable; }
const FileHandleStreamOps& GetFileHandleStreamOps() { return fileHandleStreamOps; }

Stream StreamOpen(const char* path, int useCache, int blockRead, int async) {
  return fileAccessTable.open(path, useCache, blockRead, async);
}
int StreamClose(Stream stream) { return fileAccessTable.close(stream); }
std::int64_t StreamTell(Stream stream) { return fileAccessTable.tell(stream); }
int StreamSeek(Stream stream, std::int64_t offset, int origin) {
  return fileAccessTable.seek(stream, offset, origin);
}
std::uint64_t StreamRead(void* buffer, std::uint64_t size, std::uint64_t count, Stream stream) {
  return fileAccessTable.read(buffer, size, count, stream);
}
int StreamAtEnd(Stream stream) { return fileAccessTable.atEnd(stream); }
int StreamIsIdle(Stream stream) { return fileAccessTable.isIdle(stream); }
int StreamIsFromArchive(Stream stream) { return fileAccessTable.isFromArchive(stream); }
int StreamChangeDir(const char* path) { return fileAccessTable.changeDir(path); }

int StreamGetCurrentDir(char* buffer, std::size_t size) {
  if (fileAccessTable.getDirSized) return fileAccessTable.getDirSized(buffer, size);
  std::string dir;
  fileAccessTable.getDir(&dir);
  if (!buffer || size == 0) return -1;
  if (dir.size() + 1 > size) {
    buffer[0] = 0;
    return -1;
  }
  std::memcpy(buffer, dir.c_str(), dir.size() + 1);
  return 0;
}

std::string StreamGetCurrentDir() {
  std::string dir;
  fileAccessTable.getDir(&dir);
  return dir;
}

// ---------------------------------------------------------------------------
// Absolute paths.

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Drive paths (C:\game): the rules of drive, rooted, UNC and relative paths,
// "\" separators. A ".." never removes the drive.
std::string BuildDrivePath(const std::string& path, const std::string& base) {
  std::string result;
  std::size_t i = 0;
  bool rooted = false;
  const bool beganWithSeparator = !path.empty() && IsSeparator(path[0]);
  if (path.size() >= 2 && IsSeparator(path[0]) && path[1] == path[0]) {
    result.assign(1, '\\');
    i = 2;
  } else {
    std::size_t j = 0;
    while (j < path.size()) {
      unsigned char c = path[j];
      if (std::isalnum(c)) { ++j; continue; }
      if (c >= 0xF0 && j + 3 < path.size()) { j += 4; continue; }  // a character beyond U+FFFF
      break;
    }
    if (j < path.size() && path[j] == ':') {
      result = path.substr(0, j + 1);
      i = j + 1;
      if (i < path.size() && IsSeparator(path[i])) ++i;
    } else if (beganWithSeparator) {
      result = base.substr(0, std::min<std::size_t>(2, base.size()));
      i = 1;
      rooted = true;
    } else {
      result = base;
      if (!result.empty() && IsSeparator(result.back())) result.pop_back();
    }
  }
  while (i < path.size()) {
    std::size_t end = i;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::string name = path.substr(i, end - i);
    if (end == path.size()) {
      // The last component is taken as written.
      if (!result.empty()) result += '\\';
      result += name;
      break;
    }
    i = end + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      while (!result.empty() && !IsSeparator(result.back()) && result.back() != ':') result.pop_back();
      if (!result.empty() && IsSeparator(result.back())) result.pop_back();
      continue;
    }
    if (!result.empty() || (!rooted && beganWithSeparator)) result += '\\';
    result += name;
  }
  return result;
}

// POSIX paths: from the root, "/" separators; ".." stops at the root.
std::string BuildPosixPath(const std::string& path, const std::string& base) {
  std::vector<std::string> parts;
  auto split = [](const std::string& s, std::vector<std::string>& out, bool resolve) {
    std::size_t i = 0;
    while (i < s.size()) {
      std::size_t end = i;
      while (end < s.size() && !IsSeparator(s[end])) ++end;
      std::string name = s.substr(i, end - i);
      bool last = end == s.size();
      i = end + 1;
      if (name.empty()) continue;
      if (last && resolve) {
        out.push_back(name);  // the last component is taken as written
      } else if (name == ".") {
      } else if (name == "..") {
        if (!out.empty()) out.pop_back();
      } else {
        out.push_back(name);
      }
    }
  };
  if (path.empty() || !IsSeparator(path[0])) split(base, parts, false);
  split(path, parts, true);
  std::string result;
  for (const std::string& p : parts) result += "/" + p;
  return result.empty() ? "/" : result;
}

}  // namespace

std::string BuildFullPath(const char* path, const char* baseDirectory) {
  std::string base = baseDirectory ? baseDirectory : StreamGetCurrentDir();
  if (!path) return base;
  if (!base.empty() && base[0] == '/') return BuildPosixPath(path, base);
  return BuildDrivePath(path, base);
}

// ---------------------------------------------------------------------------
// File handles.

namespace {

struct FileHandleRecord {
  int pendingCount;
  int kind;  // 0 = file stream
  FileHandleStreamOps ops;
  Stream stream;
  int detectedCodePage;  // 0 = not yet
  Stream streamForClosing;
};

void CloseHandleStream(void* record) {
  auto* r = static_cast<FileHandleRecord*>(record);
  if (r->streamForClosing) StreamClose(r->streamForClosing);
  r->streamForClosing = 0;
  r->stream = 0;
}

// The record of a handle that may be used now, else null.
FileHandleRecord* UsableRecord(FileHandle handle) {
  auto* r = static_cast<FileHandleRecord*>(HandleRecord(FileHandleType, handle));
  if (!r || r->pendingCount != 0 || r->kind != 0 || !r->stream) return nullptr;
  return r;
}

int AttachFileStream(FileHandle handle, const char* path, int async) {
  auto* r = static_cast<FileHandleRecord*>(HandleRecord(FileHandleType, handle));
  if (!r || r->pendingCount != 0 || r->kind != 0) return -1;
  Stream s = StreamOpen(path, 0, 1, async ? 1 : 0);
  if (!s) return -1;
  r->stream = s;
  r->streamForClosing = s;
  r->ops = fileHandleStreamOps;
  return 0;
}

}  // namespace

int InitFileHandles() {
  if (fileHandlesReady) return -1;
  WriteErrorLog("ファイルアクセス処理の初期化...");
  if (!HandleTypeRegistered(FileHandleType) &&
      RegisterHandleType(FileHandleType, sizeof(FileHandleRecord), 32768, CloseHandleStream, "File") != 0)
    return -1;
  fileHandleStreamOps = {StreamTell, StreamSeek, StreamRead, StreamAtEnd, StreamIsIdle, StreamClose};
  WriteErrorLog("成功\n");
  fileHandlesReady = true;
  return 0;
}

FileHandle OpenFileHandleWide(const char* path, int async, int) {
  if (!fileHandlesReady) InitFileHandles();
  if (!path) return 0;
  int handle = AllocateHandle(FileHandleType);
  if (handle == -1) return 0;
  if (AttachFileStream(handle, path, async) != 0) {
    DiscardHandle(FileHandleType, handle);
    return 0;
  }
  return handle;
}

// The program's page is UTF-8, which is also the kit's form of a path here:
// no conversion buffer is needed, so no path is too long for one.
FileHandle OpenFileHandle(const char* path, int async) {
  return OpenFileHandleWide(path, async, AsyncLoadEnabled());
}

int ReadFileBytes(void* buffer, int byteCount, FileHandle handle) {
  FileHandleRecord* r = UsableRecord(handle);
  if (!r || byteCount < 0 || (!buffer && byteCount > 0)) return -1;
  return static_cast<int>(r->ops.read(buffer, 1, static_cast<std::uint64_t>(byteCount), r->stream));
}

int FileHandleAtEnd(FileHandle handle) {
  FileHandleRecord* r = UsableRecord(handle);
  if (!r) return -1;
  std::int64_t position = r->ops.tell(r->stream);
  r->ops.seek(r->stream, 0, 2);
  std::int64_t size = r->ops.tell(r->stream);
  r->ops.seek(r->stream, position, 0);
  return position == size ? 1 : 0;
}

std::int64_t QueryFileSize(const char* path) {
  if (!path) return -1;
  Stream s = StreamOpen(path, 0, 1, 0);
  if (!s) return -1;
  StreamSeek(s, 0, 2);
  std::int64_t size = StreamTell(s);
  StreamClose(s);
  return size;
}

// Readers close their handles when done (the system never did, which with a
// descriptor limit stops all loading after a few screens).
int CloseFileHandle(FileHandle handle) {
  if (!HandleRecord(FileHandleType, handle)) return -1;
  return DiscardHandle(FileHandleType, handle);
}

int FileHandleCodePage(FileHandle handle) {
  FileHandleRecord* r = UsableRecord(handle);
  return r ? r->detectedCodePage : -1;
}

int FileHandleFromArchive(FileHandle handle) {
  FileHandleRecord* r = UsableRecord(handle);
  return r ? StreamIsFromArchive(r->stream) : -1;
}

// ---------------------------------------------------------------------------
// Encoding detection and the line reader.

const int encodingCandidates[10] = {CodePageUtf32Le, CodePageUtf32Be, CodePageUtf16Le, CodePageUtf16Be,
                                    CodePageShiftJis, CodePageUtf8,   CodePageGbk,     CodePageUhc,
                                    CodePageBig5,     -1};

namespace {

constexpr std::uint64_t kDetectionSample = 0x100000;

struct TrackedBlock {
  void* block = nullptr;
  explicit TrackedBlock(std::size_t size) : block(AllocateTracked(size)) {}
  ~TrackedBlock() { FreeTracked(block); }
  TrackedBlock(const TrackedBlock&) = delete;
  TrackedBlock& operator=(const TrackedBlock&) = delete;
};

int Detect(FileHandleRecord& r) {
  if (r.detectedCodePage != 0) return 0;
  if (r.ops.tell(r.stream) != 0) return 0;
  unsigned char head[3] = {};
  std::uint64_t got = r.ops.read(head, 1, 3, r.stream);
  if (got == 0) return -1;
  if (got >= 2 && head[0] == 0xFF && head[1] == 0xFE) {
    r.detectedCodePage = CodePageUtf16Le;
    r.ops.seek(r.stream, 2, 0);
    return 0;
  }
  if (got >= 2 && head[0] == 0xFE && head[1] == 0xFF) {
    r.detectedCodePage = CodePageUtf16Be;
    r.ops.seek(r.stream, 2, 0);
    return 0;
  }
  if (got >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
    r.detectedCodePage = CodePageUtf8;
    r.ops.seek(r.stream, 3, 0);
    return 0;
  }
  r.ops.seek(r.stream, 0, 2);
  std::int64_t size = r.ops.tell(r.stream);
  r.ops.seek(r.stream, 0, 0);
  std::uint64_t n = std::min<std::uint64_t>(size < 0 ? 0 : static_cast<std::uint64_t>(size), kDetectionSample);
  // Four zero bytes end the sample for every code-unit size; the scorer is
  // also given the sample's length, so it never reads beyond it.
  TrackedBlock sample(n + 4);
  if (!sample.block) return 0;
  auto* bytes = static_cast<unsigned char*>(sample.block);
  std::memset(bytes, 0, n + 4);
  if (n > 0) r.ops.read(bytes, n, 1, r.stream);
  r.ops.seek(r.stream, 0, 0);
  int chosen = 0, bestCount = -1;
  for (int i = 0; encodingCandidates[i] != -1; ++i) {
    int page = encodingCandidates[i];
    // A file of one to three bytes holds no whole UTF-32 unit and is too short
    // to tell UTF-16 from text; it is never taken for either.
    if (n < 4 && CodeUnitSize(page) > 1) continue;
    int allValid = 0;
    int count = ScoreEncoding(bytes, n + 4, page, &allValid);
    if (allValid) {
      chosen = page;
      break;
    }
    if (count > bestCount) {
      bestCount = count;
      chosen = page;
    }
  }
  r.detectedCodePage = chosen;
  return 0;
}

// Reads one character: 1 when whole, 0 on a short read. A short read that
// leaves bytes behind (a file cut inside a code unit or character) skips to
// the end, so the reader's caller sees the end of the file instead of the
// same partial unit again and again.
int ReadEncodedChar(unsigned* code, int unitSize, int* byteLength, FileHandleRecord& r, int page) {
  unsigned char scratch[64];
  auto shortRead = [&] {
    if (r.ops.atEnd(r.stream) == 0) r.ops.seek(r.stream, 0, 2);
    return 0;
  };
  if (r.ops.read(scratch, static_cast<std::uint64_t>(unitSize), 1, r.stream) != 1) return shortRead();
  while (r.ops.isIdle(r.stream) == 0) SleepMs(0);
  int length = CharByteLength(scratch, page);
  if (length > unitSize) {
    if (r.ops.read(scratch + unitSize, static_cast<std::uint64_t>(length - unitSize), 1, r.stream) != 1)
      return shortRead();
  }
  *code = DecodeChar(scratch, static_cast<std::size_t>(length), page, nullptr);
  *byteLength = length;
  return 1;
}

}  // namespace

int DetectTextEncoding(FileHandle handle) {
  FileHandleRecord* r = UsableRecord(handle);
  if (!r) return -1;
  return Detect(*r);
}

int ReadTextLine(char* buffer, int size, FileHandle handle) {
  FileHandleRecord* r = UsableRecord(handle);
  if (!r) return -1;
  if (r->ops.atEnd(r->stream) != 0) return -1;
  if (Detect(*r) == -1) return -1;
  const int page = r->detectedCodePage != 0 ? r->detectedCodePage : programCodePage;
  const int unitSize = CodeUnitSize(page);
  const int limit = size - 1;
  if (limit <= 0) {
    if (size == 1 && buffer) buffer[0] = 0;
    return 0;
  }
  int m = 0;
  // Stores a character if it fits; false (nothing stored) when it does not.
  auto store = [&](unsigned c) {
    unsigned char bytes[8];
    unsigned target = RecodeChar(c, page, programCodePage);
    int n = EncodeChar(target, programCodePage, bytes, sizeof bytes);
    if (n == 0) {  // a character the program's page lacks: one zero byte
      bytes[0] = 0;
      n = 1;
    }
    if (m + n > limit) return false;
    std::memcpy(buffer + m, bytes, static_cast<std::size_t>(n));
    m += n;
    return true;
  };
  for (;;) {
    std::int64_t p = r->ops.tell(r->stream);
    unsigned c = 0;
    int len = 0;
    if (!ReadEncodedChar(&c, unitSize, &len, *r, page) || c == 0) break;
    if (c != 13) {
      if (!store(c)) {
        r->ops.seek(r->stream, p, 0);
        break;
      }
      if (m >= limit) break;
      continue;
    }
    std::int64_t q = r->ops.tell(r->stream);
    unsigned x = 0;
    if (!ReadEncodedChar(&x, unitSize, &len, *r, page)) {
      if (!store(13)) r->ops.seek(r->stream, p, 0);
      break;
    }
    if (x == 10) break;
    if (!store(13)) {
      r->ops.seek(r->stream, p, 0);
      break;
    }
    if (!store(x)) {
      r->ops.seek(r->stream, q, 0);
      break;
    }
    if (m >= limit) break;
  }
  buffer[m] = 0;
  return m;
}

// ---------------------------------------------------------------------------
// Start and end with the platform.

int StartFileAccess() {
  SelectProgramCodePage();
  InitArchiveOverlay();
  SelectFileAccessTable(nullptr);
  startDirectory = StreamGetCurrentDir();
  InitFileHandles();
  return 0;
}

void StopFileAccess() {
  DiscardAllHandles(FileHandleType);
  if (!startDirectory.empty()) StreamChangeDir(startDirectory.c_str());
  TerminateArchiveOverlay();
}
