// The file-access table, absolute paths, file handles and the text line
// reader with its encoding detection.
#include "fileaccess/FileAccess.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

#include "fileaccess/ArchiveInternal.h"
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
  if (!path) return fileAccessTable.open(path, useCache, blockRead, async);
  std::string opened;
  if (!ConfineToDataFolder(path, opened)) return 0;
  return fileAccessTable.open(opened.c_str(), useCache, blockRead, async);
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

namespace {

// Adds the names of a path to `parts`, dropping "." and empty names and
// taking a name back for each ".."; false when ".." climbs above the root.
bool AddNames(const std::string& path, std::vector<std::string>& parts) {
  for (std::size_t i = 0; i < path.size();) {
    std::size_t end = i;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::string name = path.substr(i, end - i);
    i = end + 1;
    if (name.empty() || name == ".") continue;
    if (name != "..") {
      parts.push_back(std::move(name));
    } else if (parts.empty()) {
      return false;
    } else {
      parts.pop_back();
    }
  }
  return true;
}

bool HasStep(const std::string& path) {
  for (std::size_t i = 0; i < path.size();) {
    std::size_t end = i;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string_view name(path.data() + i, end - i);
    if (name == "." || name == "..") return true;
    i = end + 1;
  }
  return false;
}

}  // namespace

bool ConfineToDataFolder(const char* path, std::string& opened) {
  opened = path ? path : "";
  // Without a step a path cannot climb: the usual case costs one scan.
  if (!HasStep(opened)) return true;
  const std::string base = StreamGetCurrentDir();
  std::vector<std::string> baseParts, parts;
  if (base.empty() || base[0] != '/' || !AddNames(base, baseParts)) return false;
  if (!IsSeparator(opened[0])) parts = baseParts;
  if (!AddNames(opened, parts)) return false;
  // Inside: the working directory's folders, then "Data" (in any case, as the
  // disk is searched), then at least one name below it.
  const std::size_t depth = baseParts.size();
  if (parts.size() < depth + 2 || !std::equal(baseParts.begin(), baseParts.end(), parts.begin())) return false;
  std::string data = parts[depth];
  for (char& c : data) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (data != "data") return false;
  opened.clear();
  for (const std::string& name : parts) opened += "/" + name;
  return true;
}

// ---------------------------------------------------------------------------
// File handles.

namespace {

// Records are zeroed memory (the handle table's), so every field is plain.
struct FileHandleRecord {
  int pendingCount;
  int kind;  // 0 = file stream
  FileHandleStreamOps ops;
  Stream stream;
  int detectedCodePage;  // 0 = not yet
  Stream streamForClosing;
  // The line reader reads ahead in large blocks: ahead holds the stream's
  // bytes from aheadStart, aheadLen of them, and while aheadActive the
  // handle's position is aheadStart + aheadPos (the stream's own position is
  // anywhere) and aheadAtEnd stands for the stream's at-end state. Every other
  // use of the handle first puts the stream back (LeaveReadAhead).
  unsigned char* ahead;  // heap block (tracked), inlineAhead, or null
  std::size_t aheadCapacity;
  std::size_t aheadPos;
  std::size_t aheadLen;
  std::int64_t aheadStart;
  std::int64_t streamSize;
  int streamSizeKnown;
  int aheadActive;
  int aheadAtEnd;
  unsigned char inlineAhead[256];  // when no block can be had
};

void FreeReadAhead(FileHandleRecord& r) {
  if (r.ahead && r.ahead != r.inlineAhead) FreeTracked(r.ahead);
  r.ahead = nullptr;
  r.aheadCapacity = r.aheadPos = r.aheadLen = 0;
  r.aheadActive = 0;
}

void CloseHandleStream(void* record) {
  auto* r = static_cast<FileHandleRecord*>(record);
  FreeReadAhead(*r);
  if (r->streamForClosing) StreamClose(r->streamForClosing);
  r->streamForClosing = 0;
  r->stream = 0;
}

// Puts the stream at the handle's position, with its at-end state, and ends
// the read-ahead (its bytes stay for a later line).
void LeaveReadAhead(FileHandleRecord& r) {
  if (!r.aheadActive) return;
  r.aheadActive = 0;
  r.ops.seek(r.stream, r.aheadStart + static_cast<std::int64_t>(r.aheadPos), 0);
  if (r.aheadAtEnd) {
    unsigned char byte;
    r.ops.read(&byte, 1, 1, r.stream);  // at the end: reads nothing, sets the state
  }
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
  LeaveReadAhead(*r);
  return static_cast<int>(r->ops.read(buffer, 1, static_cast<std::uint64_t>(byteCount), r->stream));
}

int FileHandleAtEnd(FileHandle handle) {
  FileHandleRecord* r = UsableRecord(handle);
  if (!r) return -1;
  if (r->aheadActive) {
    // As the seeks below would: the at-end state is cleared.
    r->aheadAtEnd = 0;
    return r->aheadStart + static_cast<std::int64_t>(r->aheadPos) == r->streamSize ? 1 : 0;
  }
  std::int64_t position = r->ops.tell(r->stream);
  r->ops.seek(r->stream, 0, 2);
  std::int64_t size = r->ops.tell(r->stream);
  r->ops.seek(r->stream, position, 0);
  return position == size ? 1 : 0;
}

// An archived file's size comes from the archive's table: opening it would
// decode the whole file only to measure it, and the caller decodes it again
// when it reads it.
std::int64_t QueryFileSize(const char* path) {
  if (!path) return -1;
  std::string inside;
  if (!ConfineToDataFolder(path, inside)) return -1;
  return OverlayFileSize(inside.c_str());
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
  void* Release() { return std::exchange(block, nullptr); }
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
  const bool sampled = n > 0 && r.ops.read(bytes, n, 1, r.stream) == 1;
  r.ops.seek(r.stream, 0, 0);
  // The first candidate that is all valid is chosen; only when none is does
  // the count of valid characters decide (the earlier candidate on a tie).
  // Testing for all-valid first stops each wrong candidate at its first
  // invalid character instead of scoring the whole sample.
  // A file of one to three bytes holds no whole UTF-32 unit and is too short
  // to tell UTF-16 from text; it is never taken for either.
  auto eligible = [&](int page) { return n >= 4 || CodeUnitSize(page) == 1; };
  int chosen = 0;
  for (int i = 0; encodingCandidates[i] != -1 && chosen == 0; ++i) {
    const int page = encodingCandidates[i];
    if (eligible(page) && EncodingAllValid(bytes, n + 4, page)) chosen = page;
  }
  if (chosen == 0) {
    int bestCount = -1;
    for (int i = 0; encodingCandidates[i] != -1; ++i) {
      const int page = encodingCandidates[i];
      if (!eligible(page)) continue;
      const int count = ScoreEncoding(bytes, n + 4, page, nullptr);
      if (count > bestCount) {
        bestCount = count;
        chosen = page;
      }
    }
  }
  r.detectedCodePage = chosen;
  if (sampled) {
    // The sample is the file's first n bytes: the line reader starts on it.
    FreeReadAhead(r);
    r.ahead = static_cast<unsigned char*>(sample.Release());
    r.aheadCapacity = n + 4;
    r.aheadStart = 0;
    r.aheadPos = 0;
    r.aheadLen = n;
    r.streamSize = size;
    r.streamSizeKnown = 1;
    r.aheadAtEnd = 0;
    r.aheadActive = 1;
  }
  return 0;
}

constexpr std::size_t kReadAheadBlock = 64 * 1024;
// Bytes kept before the position when the read-ahead moves on, so that the
// line reader's push-back (at most a CR and one character) stays inside it.
constexpr std::size_t kPushBackRoom = 16;

// Starts reading ahead at the stream's position; false when the stream has
// none.
bool EnterReadAhead(FileHandleRecord& r) {
  if (r.aheadActive) return true;
  const std::int64_t start = r.ops.tell(r.stream);
  if (start < 0) return false;
  if (!r.streamSizeKnown) {
    r.ops.seek(r.stream, 0, 2);
    r.streamSize = r.ops.tell(r.stream);
    r.streamSizeKnown = 1;
  }
  // The state is carried over as it is (a seek would clear it).
  r.aheadAtEnd = r.ops.atEnd(r.stream) != 0 ? 1 : 0;
  if (!r.ahead) {
    const std::int64_t left = r.streamSize - start;
    std::size_t want = left < 0 ? 0 : static_cast<std::size_t>(std::min<std::int64_t>(left, kReadAheadBlock));
    want = std::max(want + kPushBackRoom, sizeof r.inlineAhead);
    r.ahead = static_cast<unsigned char*>(AllocateTracked(want));
    r.aheadCapacity = want;
    if (!r.ahead) {
      r.ahead = r.inlineAhead;
      r.aheadCapacity = sizeof r.inlineAhead;
    }
    r.aheadLen = 0;
    r.aheadStart = start;
  }
  // Bytes read ahead earlier still serve when the position lies among them.
  if (start < r.aheadStart || start > r.aheadStart + static_cast<std::int64_t>(r.aheadLen)) {
    r.aheadStart = start;
    r.aheadLen = 0;
  }
  r.aheadPos = static_cast<std::size_t>(start - r.aheadStart);
  r.aheadActive = 1;
  return true;
}

std::int64_t AheadPosition(const FileHandleRecord& r) {
  return r.aheadStart + static_cast<std::int64_t>(r.aheadPos);
}

// Moves the position back (a pushed-back character); a seek clears the
// at-end state.
void SetAheadPosition(FileHandleRecord& r, std::int64_t position) {
  if (position >= r.aheadStart && position <= r.aheadStart + static_cast<std::int64_t>(r.aheadLen)) {
    r.aheadPos = static_cast<std::size_t>(position - r.aheadStart);
  } else {
    r.aheadStart = position;
    r.aheadPos = r.aheadLen = 0;
  }
  r.aheadAtEnd = 0;
}

// The bytes available from the position, reading more (one stream read per
// block) until there are at least `need` or the stream has no more.
std::size_t Available(FileHandleRecord& r, std::size_t need) {
  while (r.aheadLen - r.aheadPos < need) {
    if (r.aheadCapacity - r.aheadLen < need) {
      const std::size_t drop = r.aheadPos - std::min(r.aheadPos, kPushBackRoom);
      std::memmove(r.ahead, r.ahead + drop, r.aheadLen - drop);
      r.aheadStart += static_cast<std::int64_t>(drop);
      r.aheadLen -= drop;
      r.aheadPos -= drop;
    }
    r.ops.seek(r.stream, r.aheadStart + static_cast<std::int64_t>(r.aheadLen), 0);
    const std::uint64_t got = r.ops.read(r.ahead + r.aheadLen, 1, r.aheadCapacity - r.aheadLen, r.stream);
    if (got == 0) break;
    r.aheadLen += static_cast<std::size_t>(got);
  }
  return r.aheadLen - r.aheadPos;
}

// Reads one character: 1 when whole, 0 on a short read. At the very end the
// at-end state is set, as a stream read there sets it; a file cut inside a
// code unit or character skips to its end instead, so the caller sees the end
// of the file rather than the same partial unit again and again.
int ReadEncodedChar(unsigned* code, int unitSize, int* byteLength, FileHandleRecord& r, int page) {
  auto shortRead = [&](std::size_t available) {
    if (available == 0) {
      r.aheadAtEnd = 1;
    } else {
      r.aheadPos = r.aheadLen;
      r.aheadAtEnd = 0;
    }
    return 0;
  };
  const std::size_t unit = static_cast<std::size_t>(unitSize);
  std::size_t available = Available(r, unit);
  if (available < unit) return shortRead(available);
  const int length = CharByteLength(r.ahead + r.aheadPos, page);
  r.aheadPos += unit;
  if (static_cast<std::size_t>(length) > unit) {
    const std::size_t rest = static_cast<std::size_t>(length) - unit;
    available = Available(r, rest);
    if (available < rest) return shortRead(available);
    r.aheadPos += rest;
  }
  // The push-back room keeps the whole character in the block.
  *code = DecodeChar(r.ahead + r.aheadPos - static_cast<std::size_t>(length), static_cast<std::size_t>(length),
                     page, nullptr);
  *byteLength = length;
  return 1;
}

// The bytes below 0x80 of a page of 1-byte units, decoded and converted to
// the program's page once, so that the usual characters of a data file skip
// the per-character decoding.
struct AsciiBytes {
  int page = 0, toPage = 0;
  bool direct[128] = {};  // one byte in, one byte out, neither CR nor zero
  unsigned char out[128] = {};
};

const AsciiBytes* AsciiBytesOf(int page) {
  static AsciiBytes tables[16];
  static int used = 0;
  if (CodeUnitSize(page) != 1) return nullptr;
  for (int i = 0; i < used; ++i)
    if (tables[i].page == page && tables[i].toPage == programCodePage) return &tables[i];
  if (used == 16) return nullptr;
  AsciiBytes& t = tables[used++];
  t.page = page;
  t.toPage = programCodePage;
  for (unsigned b = 0; b < 128; ++b) {
    const unsigned char byte = static_cast<unsigned char>(b);
    if (CharByteLength(&byte, page) != 1) continue;
    const unsigned code = DecodeChar(&byte, 1, page, nullptr);
    unsigned char bytes[8];
    if (code == 0 || code == 13 || EncodeChar(RecodeChar(code, page, programCodePage), programCodePage, bytes,
                                              sizeof bytes) != 1)
      continue;
    t.direct[b] = true;
    t.out[b] = bytes[0];
  }
  return &t;
}

// One line into `line`: at most size - 1 code units of the file's own code
// page, and at most `capacity` bytes once converted. Units of the program's
// page stored, or -1.
int ReadLine(FileHandleRecord& r, int size, std::size_t capacity, std::string& line) {
  line.clear();
  if ((r.aheadActive ? r.aheadAtEnd : r.ops.atEnd(r.stream)) != 0) return -1;
  if (r.detectedCodePage == 0) {
    LeaveReadAhead(r);
    if (Detect(r) == -1) return -1;
  }
  const int page = r.detectedCodePage != 0 ? r.detectedCodePage : programCodePage;
  const int unitSize = CodeUnitSize(page);
  const int limit = size - 1;
  if (limit <= 0) return 0;
  if (!EnterReadAhead(r)) return -1;
  int units = 0;  // of the file's page
  // Stores a character if it fits; false (nothing stored) when it does not.
  auto store = [&](unsigned c, int byteLength) {
    unsigned char bytes[8];
    unsigned target = RecodeChar(c, page, programCodePage);
    int n = EncodeChar(target, programCodePage, bytes, sizeof bytes);
    if (n == 0) {  // a character the program's page lacks: one zero byte
      bytes[0] = 0;
      n = 1;
    }
    const int charUnits = std::max(1, byteLength / unitSize);
    if (units + charUnits > limit || line.size() + static_cast<std::size_t>(n) > capacity) return false;
    line.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
    units += charUnits;
    return true;
  };
  auto full = [&] { return units >= limit || line.size() >= capacity; };
  const AsciiBytes* ascii = AsciiBytesOf(page);
  for (;;) {
    if (ascii && r.aheadPos < r.aheadLen && r.ahead[r.aheadPos] < 0x80 && ascii->direct[r.ahead[r.aheadPos]]) {
      // Not consumed when it does not fit: the next line begins with it.
      if (units + 1 > limit || line.size() + 1 > capacity) break;
      line.push_back(static_cast<char>(ascii->out[r.ahead[r.aheadPos++]]));
      ++units;
      if (full()) break;
      continue;
    }
    std::int64_t p = AheadPosition(r);
    unsigned c = 0;
    int len = 0;
    if (!ReadEncodedChar(&c, unitSize, &len, r, page) || c == 0) break;
    if (c != 13) {
      if (!store(c, len)) {
        SetAheadPosition(r, p);
        break;
      }
      if (full()) break;
      continue;
    }
    const int crLength = len;
    std::int64_t q = AheadPosition(r);
    unsigned x = 0;
    if (!ReadEncodedChar(&x, unitSize, &len, r, page)) {
      if (!store(13, crLength)) SetAheadPosition(r, p);
      break;
    }
    if (x == 10) break;
    if (!store(13, crLength)) {
      SetAheadPosition(r, p);
      break;
    }
    if (!store(x, len)) {
      SetAheadPosition(r, q);
      break;
    }
    if (full()) break;
  }
  return static_cast<int>(line.size());
}

}  // namespace

int DetectTextEncoding(FileHandle handle) {
  FileHandleRecord* r = UsableRecord(handle);
  if (!r) return -1;
  LeaveReadAhead(*r);
  int result = Detect(*r);
  LeaveReadAhead(*r);
  return result;
}

int ReadTextLine(char* buffer, int size, FileHandle handle) {
  FileHandleRecord* r = UsableRecord(handle);
  if (!r) return -1;
  std::string line;
  const int m = ReadLine(*r, size, size > 0 ? static_cast<std::size_t>(size - 1) : 0, line);
  if (m < 0) return -1;
  if (size >= 1 && buffer) {
    std::memcpy(buffer, line.data(), line.size());
    buffer[line.size()] = 0;
  }
  return m;
}

int ReadTextLine(std::string& line, int size, FileHandle handle) {
  line.clear();
  FileHandleRecord* r = UsableRecord(handle);
  if (!r) return -1;
  return ReadLine(*r, size, std::string::npos, line);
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
