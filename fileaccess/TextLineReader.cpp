// The text line reader and its encoding detection, over a file handle.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "fileaccess/FileAccess.h"
#include "fileaccess/FileHandleRecord.h"
#include "platform/services/CodePage.h"
#include "platform/services/KitServices.h"

using namespace file_handles;

const int encodingCandidates[10] = {
    CodePageUtf32Le, CodePageUtf32Be, CodePageUtf16Le, CodePageUtf16Be, CodePageShiftJis,
    CodePageUtf8,    CodePageGbk,     CodePageUhc,     CodePageBig5,    -1};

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

std::int64_t AheadPosition(const FileHandleRecord& r) { return r.aheadStart + static_cast<std::int64_t>(r.aheadPos); }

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
  *code = DecodeChar(r.ahead + r.aheadPos - static_cast<std::size_t>(length), static_cast<std::size_t>(length), page,
                     nullptr);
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
    if (code == 0 || code == 13 ||
        EncodeChar(RecodeChar(code, page, programCodePage), programCodePage, bytes, sizeof bytes) != 1)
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
