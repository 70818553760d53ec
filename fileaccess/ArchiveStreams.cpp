// Files inside an open archive: located and checked, decoded at open when
// compressed, read, sought and closed.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include "fileaccess/ArchiveInternal.h"
#include "platform/services/KitServices.h"

using namespace archive_detail;

namespace {

// Bytes of archived files decoded so far, for tests.
std::uint64_t decodedBytes = 0;

}  // namespace

std::uint64_t DecodedArchiveBytes() { return decodedBytes; }

int LocateArchiveFile(Archive& a, std::string_view path, ArchiveFileHead& head, std::uint64_t& directory) {
  if (!FindArchiveFile(a, path, &head, &directory)) return -1;
  // The file key is built from the names up the folder chain: a chain that
  // does not lead back to the root gives a key the file was not stored with,
  // and its bytes would come out wrong.
  if (!DirectoryChainReachesRoot(a, directory)) return -1;
  const std::uint64_t fileSize = static_cast<std::uint64_t>(a.fileSize);
  if (!FitsIn(a.header.dataStart, head.dataAddress, fileSize)) return -1;
  const std::uint64_t available = fileSize - (a.header.dataStart + head.dataAddress);
  if (head.lzSize == ArchiveNone && head.huffmanSize == ArchiveNone) {
    // Raw: the whole file must lie inside the archive.
    return head.size > available ? -1 : 0;
  }
  return head.size > kMaxDecodedFile ? -1 : 0;
}

namespace {

// Reads a compressed file's stored bytes and decodes them into s.decoded
// (left for the caller to free on failure), or, with decode false, only finds
// whether they would decode whole: the LZ stream is then walked without
// writing the file it decodes to, so that a size query costs what the stored
// bytes cost, never what a file of the size they state would. (A file coded
// with Huffman alone is its own Huffman output, decoded for the check and
// let go; that output is at most eight times its stored bytes.) False when
// they do not decode whole.
bool DecodeStoredFile(ArchiveStream& s, const Archive& a, const std::uint8_t* key, bool decode) {
  const ArchiveFileHead& head = s.head;
  const std::uint64_t S = head.size, Z = head.lzSize, H = head.huffmanSize;
  const std::uint64_t K = a.header.headTailKiB;
  const std::uint64_t fileSize = static_cast<std::uint64_t>(a.fileSize);
  const std::uint64_t p0 = a.header.dataStart + head.dataAddress;
  const std::uint64_t available = fileSize - p0;
  // Every size is checked before a byte is read or a block allocated.
  if (H == ArchiveNone) {
    if (Z > available || Z < 9 || S > Z * kLzMaxRatio) return false;
  } else {
    const std::uint64_t T = Z != ArchiveNone ? Z : S;
    if (H > available || T > kMaxDecodedFile) return false;
    if (Z != ArchiveNone && (Z < 9 || S > Z * kLzMaxRatio)) return false;
  }
  if (SeekDiskFile(s.file, static_cast<std::int64_t>(p0), 0) != 0) return false;
  auto allocateDecoded = [&] {
    s.decoded = static_cast<std::uint8_t*>(AllocateTracked(S));
    if (s.decoded) decodedBytes += S;
    return s.decoded;
  };
  bool complete = false;
  if (H == ArchiveNone) {
    Tracked scratch(Z);
    if (!scratch.p || !ReadAndUnscramble(scratch.p, Z, s.file, key, static_cast<std::int64_t>(S))) return false;
    if (DecodeLz(scratch.p, Z, nullptr, 0) != S) return false;
    if (!decode) return LzStreamComplete(scratch.p, Z, S);
    if (!allocateDecoded()) return false;
    DecodeLz(scratch.p, Z, s.decoded, S, &complete);
    return complete;
  }
  const std::uint64_t T = Z != ArchiveNone ? Z : S;
  const bool headAndTail = K != 255 && K * 2048 < T;
  const std::uint64_t part = K * 1024;
  const std::uint64_t huffmanOut = headAndTail ? 2 * part : T;
  const std::uint64_t middle = headAndTail ? T - 2 * part : 0;
  if (huffmanOut > H * 8 || middle > available - H) return false;
  Tracked scratch(H);
  if (!scratch.p || !ReadAndUnscramble(scratch.p, H, s.file, key, static_cast<std::int64_t>(S))) return false;
  Tracked staged;  // the LZ stream, or the file itself for a check
  std::uint8_t* t;
  if (Z == ArchiveNone && decode) {
    t = allocateDecoded();
  } else {
    staged.p = static_cast<std::uint8_t*>(AllocateTracked(T));
    if (Z == ArchiveNone && staged.p) decodedBytes += S;
    t = staged.p;
  }
  // One pass: the decoder never writes past the size it is given, and the
  // size it reads must be that one.
  if (!t || DecodeHuffman(scratch.p, H, t, huffmanOut, &complete) != huffmanOut || !complete) return false;
  if (headAndTail) {
    // The Huffman stream held the head and the tail; the middle follows it raw.
    std::memmove(t + T - part, t + part, part);
    if (!ReadAndUnscramble(t + part, middle, s.file, key, static_cast<std::int64_t>(S + H))) return false;
  }
  if (Z != ArchiveNone) {
    if (DecodeLz(t, T, nullptr, 0) != S) return false;
    if (!decode) return LzStreamComplete(t, T, S);
    if (!allocateDecoded()) return false;
    DecodeLz(t, T, s.decoded, S, &complete);
    if (!complete) return false;
  }
  return true;
}

// Finds the file and sets the stream up to read it: its own handle on the
// archive file and its key. 0, or -1 with nothing held.
int PrepareArchiveStream(ArchiveStream& s, Archive& a, std::string_view path) {
  s = ArchiveStream{};
  ArchiveFileHead head;
  std::uint64_t dir = 0;
  if (LocateArchiveFile(a, path, head, dir) != 0) return -1;
  s.archive = &a;
  s.head = head;
  s.noKey = a.noKey;
  s.dataPosition = a.header.dataStart + head.dataAddress;
  s.file = OpenDiskFile(a.path.c_str(), 0, 1, 0);
  if (!s.file) {
    s = ArchiveStream{};
    return -1;
  }
  if (!s.noKey) {
    std::string keyString = BuildFileKeyString(a, dir, head);
    DeriveArchiveKey(keyString.c_str(), keyString.size(), s.key);
  }
  return 0;
}

bool StoredRaw(const ArchiveFileHead& head) {
  return head.lzSize == ArchiveNone && head.huffmanSize == ArchiveNone;
}

}  // namespace

int OpenArchiveStream(ArchiveStream& s, Archive& a, std::string_view path, int) {
  if (PrepareArchiveStream(s, a, path) != 0) return -1;
  if (StoredRaw(s.head)) return 0;  // read on demand
  if (!DecodeStoredFile(s, a, s.noKey ? nullptr : s.key, true)) {
    FreeTracked(s.decoded);
    CloseDiskFile(s.file);
    s = ArchiveStream{};
    return -1;
  }
  // Served from memory from now on: the stream lets its handle go, so that
  // open compressed files hold no descriptors.
  CloseDiskFile(s.file);
  s.file = nullptr;
  return 0;
}

std::int64_t ArchiveFileServedSize(Archive& a, std::string_view path) {
  ArchiveStream s;
  if (PrepareArchiveStream(s, a, path) != 0) return -1;
  const std::int64_t size = static_cast<std::int64_t>(s.head.size);
  const bool opens = StoredRaw(s.head) || DecodeStoredFile(s, a, s.noKey ? nullptr : s.key, false);
  CloseArchiveStream(s);
  return opens ? size : -1;
}

std::uint64_t ReadArchiveStream(ArchiveStream& s, void* buffer, std::uint64_t count) {
  const std::uint64_t S = s.head.size;
  if (s.atEnd) return 0;
  if (s.position >= S) {
    s.atEnd = true;
    return 0;
  }
  std::uint64_t m = std::min(count, S - s.position);
  if (m == 0) return 0;
  if (s.decoded) {
    std::memcpy(buffer, s.decoded + s.position, m);
  } else {
    const std::int64_t at = static_cast<std::int64_t>(s.dataPosition + s.position);
    if (TellDiskFile(s.file) != at) SeekDiskFile(s.file, at, 0);
    // The archive file may have been cut after it was opened: keep what came.
    m = ReadDiskFile(buffer, 1, m, s.file);
    if (!s.noKey) XorWithKey(buffer, m, static_cast<std::int64_t>(S + s.position), s.key);
  }
  s.position += m;
  s.atEnd = false;
  return m;
}

int SeekArchiveStream(ArchiveStream& s, std::int64_t offset, int origin) {
  const std::int64_t S = static_cast<std::int64_t>(std::min<std::uint64_t>(s.head.size, INT64_MAX));
  std::int64_t base = origin == 1 ? static_cast<std::int64_t>(s.position) : origin == 2 ? S : 0;
  std::int64_t target;
  if (__builtin_add_overflow(base, offset, &target)) target = offset < 0 ? 0 : S;
  s.position = static_cast<std::uint64_t>(std::clamp<std::int64_t>(target, 0, S));
  s.atEnd = false;
  return 0;
}

std::int64_t TellArchiveStream(const ArchiveStream& s) { return static_cast<std::int64_t>(s.position); }
int ArchiveStreamAtEnd(const ArchiveStream& s) { return s.atEnd ? -1 : 0; }
int ArchiveStreamIsIdle(const ArchiveStream&) { return 1; }

int CloseArchiveStream(ArchiveStream& s) {
  FreeTracked(s.decoded);
  if (s.file) CloseDiskFile(s.file);
  s = ArchiveStream{};
  return 0;
}
