// The archive overlay, the ".DXA" reader, its keys and its file streams.
#include "fileaccess/ArchiveAccess.h"

#include <algorithm>
#include <array>
#include <climits>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <cstring>
#include <memory>

#include "platform/services/CodePage.h"
#include "platform/services/KitServices.h"

// ---------------------------------------------------------------------------
// Keys.

const char defaultArchiveKey[] = "QMTRWKPV";

// Computes a standard reflected CRC-32: the register starts at all ones, one byte is folded in per
// table step, and the result is complemented. The table is built once, on the first call. A zero
// length gives 0, the complement of the untouched register.
std::uint32_t ComputeCrc32(const void* bytes, std::size_t length) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      // Each entry runs the eight bit steps for its byte value, using the reflected polynomial
      // whenever the low bit is set.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  // The low byte of the register, mixed with the input byte, picks the table entry; the rest of
  // the register shifts down.
  for (std::size_t i = 0; i < length; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// Fills the seven key bytes from a key string. A length of 0 means the string runs to its
// terminator, and a null string counts as empty. The characters at even and odd indices are hashed
// separately.
void DeriveArchiveKey(const void* bytes, std::size_t length, ArchiveKey key) {
  const char* s = static_cast<const char*>(bytes);
  if (length == 0) length = s ? std::strlen(s) : 0;
  std::string input(s ? s : "", s ? length : 0);
  // Short key strings are padded with the default key, so every key string
  // gives at least eight bytes of input.
  if (input.size() < 4) input += defaultArchiveKey;
  std::string even, odd;
  // Splits the characters by index: "ABCDEF" gives even "ACE" and odd "BDF".
  for (std::size_t i = 0; i < input.size(); ++i) (i % 2 ? odd : even) += input[i];
  std::uint32_t a = ComputeCrc32(even.data(), even.size());
  std::uint32_t b = ComputeCrc32(odd.data(), odd.size());
  // Key bytes 0 to 3 are the even CRC, low byte first. Bytes 4 to 6 are the low three bytes of the
  // odd CRC.
  for (int i = 0; i < 4; ++i) key[i] = static_cast<std::uint8_t>(a >> (8 * i));
  for (int i = 0; i < 3; ++i) key[4 + i] = static_cast<std::uint8_t>(b >> (8 * i));
}

// The key byte is chosen by absolute position modulo 7, so a run of bytes gets the same mask
// however it is split into reads. Applying the mask twice restores the data. Position 10 starts at
// key[3].
void XorWithKey(void* data, std::size_t size, std::int64_t position, const ArchiveKey key) {
  auto* p = static_cast<std::uint8_t*>(data);
  int k = static_cast<int>(position % 7);
  // The C++ remainder keeps the sign of a negative position, so -1 % 7 is -1; adding 7 maps it to
  // key[6].
  if (k < 0) k += 7;
  for (std::size_t i = 0; i < size; ++i) {
    p[i] ^= key[k];
    if (++k == 7) k = 0;
  }
}

namespace {

// Reads one element of size bytes at the file's position and unscrambles it
// with the key from the given key position (-1: the file position).
bool ReadAndUnscramble(void* buffer, std::uint64_t size, DiskFile file, const std::uint8_t* key,
                       std::int64_t position) {
  // With -1, the mask starts from the byte's own file offset; callers that pass an explicit
  // position, such as 0 or a file's size, start it there instead.
  if (position == -1) position = TellDiskFile(file);
  if (size == 0) return true;
  // The whole size is one element, so a short read fails the call rather than returning part.
  if (ReadDiskFile(buffer, size, 1, file) != 1) return false;
  while (DiskFileIsIdle(file) == 0) SleepMs(0);
  // A null key means the archive is not scrambled, and the bytes are left as read.
  if (key) XorWithKey(buffer, size, position, key);
  return true;
}

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const std::uint8_t* p) {
  // The top byte is widened before the 24-bit shift, so it never shifts into the sign bit of an
  // int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t Le64(const std::uint8_t* p) { return Le32(p) | (static_cast<std::uint64_t>(Le32(p + 4)) << 32); }

// a + b <= limit, without overflow.
bool FitsIn(std::uint64_t a, std::uint64_t b, std::uint64_t limit) { return a <= limit && b <= limit - a; }

// Limits that keep a hostile archive from asking for absurd memory.
constexpr std::uint64_t kMaxTableBlock = 256u << 20;
// At most 1 GiB is decoded for one stored file.
constexpr std::uint64_t kMaxDecodedFile = 1u << 30;
// An LZ item of three bytes yields at most 8195 bytes.
constexpr std::uint64_t kLzMaxRatio = 2732;

// Owns one block from AllocateTracked and frees it on scope exit, so every early return on a
// failure path releases its buffers. release() hands the block to a longer-lived owner. A
// default-constructed Tracked holds nothing until p is set.
struct Tracked {
  std::uint8_t* p = nullptr;
  Tracked() = default;
  // A failed allocation leaves p null, and every caller checks for that before use.
  explicit Tracked(std::uint64_t size) : p(static_cast<std::uint8_t*>(AllocateTracked(size))) {}
  ~Tracked() { FreeTracked(p); }
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;
  std::uint8_t* release() { return std::exchange(p, nullptr); }
};

// Keeps the code pages the name handling knows. Any other value from the header, such as 0, falls
// back to Shift-JIS.
int NameCodePage(std::uint32_t page) {
  switch (page) {
    case 932: case 936: case 949: case 950: case 1200: case 1201: case 1252:
    case 32764: case 32766: case 32767: case 65001:
      return static_cast<int>(page);
    default:
      return CodePageShiftJis;
  }
}

// Reports the byte length of the character at p, clipped to what remains and at least 1, so that
// callers always move forward. A character counts as a separator only when it is exactly one code
// unit long, so a multi-unit character with a later byte equal to a backslash is never taken as
// one.
bool IsSeparatorAt(const char* p, std::size_t available, int page, std::size_t* length) {
  int unit = CodeUnitSize(page);
  std::size_t len = static_cast<std::size_t>(CharByteLength(p, page));
  if (len > available) len = available;
  *length = len == 0 ? 1 : len;
  if (static_cast<int>(len) != unit) return false;
  int n = 0;
  unsigned code = DecodeChar(p, len, page, &n);
  return code == '\\' || code == '/';
}

// The components of a path in the archive's page; empty components are kept
// (a leading, doubled or trailing separator).
std::vector<std::string_view> SplitArchivePath(std::string_view path, int page, bool* hasSeparator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0, pos = 0;
  *hasSeparator = false;
  int unit = CodeUnitSize(page);
  // The loop stops once less than one code unit remains; any trailing partial unit stays in the
  // last component.
  while (pos + unit <= path.size()) {
    std::size_t len = 0;
    bool sep = IsSeparatorAt(path.data() + pos, path.size() - pos, page, &len);
    if (sep) {
      *hasSeparator = true;
      parts.push_back(path.substr(start, pos - start));
      start = pos + len;
    }
    pos += len;
  }
  // The final component is always pushed. "A\\B\\" gives "A", "B" and "", and "\\X" gives "" and
  // "X".
  parts.push_back(path.substr(start));
  return parts;
}

// One name record in the table: a count of 4-byte groups, a byte-sum check value, and then the
// stored upper-case name, which points straight into the table.
struct NameEntry {
  std::uint16_t units = 0;
  std::uint16_t parity = 0;
  const std::uint8_t* upper = nullptr;
};

// The offset is relative to the table block's start. Both the 4-byte prefix and the units * 4 name
// bytes must lie inside the block; units is 16-bit, so units * 4 cannot overflow.
bool ReadNameEntry(const Archive& a, std::uint64_t offset, NameEntry& e) {
  if (!FitsIn(offset, 4, a.tableSize)) return false;
  const std::uint8_t* p = a.table + offset;
  e.units = Le16(p);
  e.parity = Le16(p + 2);
  if (!FitsIn(offset + 4, static_cast<std::uint64_t>(e.units) * 4, a.tableSize)) return false;
  e.upper = p + 4;
  return true;
}

// The cheap units and parity comparisons run first. Then all units * 4 bytes are compared,
// including the zero padding PackName leaves after the name.
bool NameMatches(const Archive& a, const ArchiveFileHead& head, const PackedName& name) {
  NameEntry e;
  if (!ReadNameEntry(a, head.nameOffset, e)) return false;
  return e.units == name.units && e.parity == name.parity &&
         std::memcmp(e.upper, name.bytes, static_cast<std::size_t>(name.units) * 4) == 0;
}

// Searches one directory for a head of that name, a directory or a file.
bool FindInDirectory(const Archive& a, std::uint64_t directory, const PackedName& name, bool wantDirectory,
                     ArchiveFileHead& found) {
  ArchiveDirectoryEntry dir;
  if (!ReadDirectoryEntry(a, directory, dir)) return false;
  // Only the low 32 bits of the stored head count are used.
  const std::uint64_t count = static_cast<std::uint32_t>(dir.headCount);
  for (std::uint64_t i = 0; i < count; ++i) {
    ArchiveFileHead head;
    // A count that runs past the head table ends the search at the table's end.
    if (i > (ArchiveNone - dir.firstHead) / 72 || !ReadFileHead(a, dir.firstHead + i * 72, head)) return false;
    bool isDirectory = (head.attributes & ArchiveAttributeDirectory) != 0;
    // A file and a directory of the same name can both exist, so the kind must match as well as
    // the name.
    if (isDirectory == wantDirectory && NameMatches(a, head, name)) {
      found = head;
      return true;
    }
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// The archive file.

bool ReadFileHead(const Archive& a, std::uint64_t offset, ArchiveFileHead& h) {
  // The offset is relative to the file head table. Two FitsIn checks are used, so base + offset
  // cannot wrap before the 72 bytes are checked. A head is nine little-endian 64-bit fields.
  const std::uint64_t base = a.header.fileHeadTableOffset;
  if (!FitsIn(base, offset, a.tableSize) || !FitsIn(base + offset, 72, a.tableSize)) return false;
  const std::uint8_t* p = a.table + base + offset;
  h.nameOffset = Le64(p);
  h.attributes = Le64(p + 8);
  h.created = Le64(p + 16);
  h.accessed = Le64(p + 24);
  h.written = Le64(p + 32);
  h.dataAddress = Le64(p + 40);
  h.size = Le64(p + 48);
  h.lzSize = Le64(p + 56);
  h.huffmanSize = Le64(p + 64);
  return true;
}

// The offset is relative to the directory table, and offset 0 is the root. An entry is 32 bytes in
// four 64-bit fields: its own head, its parent, its head count and its first head.
bool ReadDirectoryEntry(const Archive& a, std::uint64_t offset, ArchiveDirectoryEntry& e) {
  const std::uint64_t base = a.header.directoryTableOffset;
  if (!FitsIn(base, offset, a.tableSize) || !FitsIn(base + offset, 32, a.tableSize)) return false;
  const std::uint8_t* p = a.table + base + offset;
  e.ownHead = Le64(p);
  e.parent = Le64(p + 8);
  e.headCount = Le64(p + 16);
  e.firstHead = Le64(p + 24);
  return true;
}

// Returns the stored upper-case name cut at the first code unit that is all zero bytes, or "" if
// the record is out of bounds. With one-byte units, "DATA" followed by four zero bytes (units 2)
// gives "DATA".
std::string ArchiveUpperName(const Archive& a, const ArchiveFileHead& head) {
  NameEntry e;
  if (!ReadNameEntry(a, head.nameOffset, e)) return "";
  const std::size_t unit = static_cast<std::size_t>(CodeUnitSize(a.codePage));
  const std::size_t bytes = static_cast<std::size_t>(e.units) * 4;
  std::size_t n = 0;
  while (n + unit <= bytes) {
    bool zero = true;
    for (std::size_t i = 0; i < unit; ++i) zero = zero && e.upper[n + i] == 0;
    if (zero) break;
    n += unit;
  }
  return std::string(reinterpret_cast<const char*>(e.upper), n);
}

// Packs one path component, up to the first separator, into the table's form, so that NameMatches
// can compare it byte for byte. Lower-case a to z are folded, the byte sum becomes the parity, and
// componentBytes receives the input bytes consumed. "data" becomes "DATA" with parity 68+65+84+65
// = 282 and units (4+4)/4 = 2. The false result means the component exceeded 1024 bytes.
bool PackName(const Archive& a, std::string_view text, PackedName& out, std::size_t* componentBytes) {
  out = PackedName{};
  const int page = a.codePage;
  const int unit = CodeUnitSize(page);
  std::size_t pos = 0, written = 0;
  std::uint16_t sum = 0;
  bool fits = true;
  // The loop stops when less than one code unit remains.
  while (pos + unit <= text.size()) {
    std::size_t len = 0;
    if (IsSeparatorAt(text.data() + pos, text.size() - pos, page, &len)) break;
    if (static_cast<int>(len) == unit) {
      // Only a to z are folded; every other character is kept as it is.
      int n = 0;
      unsigned code = DecodeChar(text.data() + pos, len, page, &n);
      // A zero character ends the name.
      if (code == 0) break;
      if (code >= 'a' && code <= 'z') code -= 0x20;
      std::uint8_t buf[8];
      int w = EncodeChar(code, page, buf, sizeof buf);
      // If the folded character does not re-encode to exactly one unit, the original bytes are
      // kept.
      if (w != unit) std::memcpy(buf, text.data() + pos, len);
      if (written + len > 1024) { fits = false; break; }
      std::memcpy(out.bytes + written, buf, len);
    } else {
      if (written + len > 1024) { fits = false; break; }
      std::memcpy(out.bytes + written, text.data() + pos, len);
    }
    for (std::size_t i = 0; i < len; ++i) sum = static_cast<std::uint16_t>(sum + out.bytes[written + i]);
    written += len;
    pos += len;
  }
  if (componentBytes) *componentBytes = pos;
  out.parity = sum;
  // Rounds up past the last byte, so at least one zero byte always follows the name: 4 bytes give
  // 2 units, and 3 bytes give 1.
  out.units = static_cast<std::uint16_t>((written + 4) / 4);
  return fits;
}

bool FindArchiveFile(Archive& a, std::string_view path, ArchiveFileHead* headOut, std::uint64_t* directoryOut) {
  const std::uint64_t remembered = a.currentDirectory;
  bool hasSeparator = false;
  std::vector<std::string_view> parts = SplitArchivePath(path, a.codePage, &hasSeparator);
  std::uint64_t dir = a.currentDirectory;
  ArchiveFileHead found;
  bool ok = false;
  PackedName name;
  // A bare name is looked up only as a file, in the current directory.
  if (!hasSeparator) {
    ok = PackName(a, path, name) && FindInDirectory(a, dir, name, false, found);
  } else {
    // SplitArchivePath always returns at least one component, so last is valid.
    const std::size_t last = parts.size() - 1;
    for (std::size_t k = 0; k < parts.size(); ++k) {
      // An empty component anywhere but the end restarts at the root, so both "\\A\\B" and
      // "A\\\\B" resolve B from the root side. A trailing separator stops the walk with ok still
      // false, so the look-up fails.
      if (parts[k].empty()) {
        if (k == last) break;  // a trailing separator: the path names a directory
        dir = 0;
        continue;
      }
      ArchiveFileHead sub;
      // Each component is tried as a directory first; a directory head's dataAddress is its
      // entry's offset in the directory table.
      if (PackName(a, parts[k], name) && FindInDirectory(a, dir, name, true, sub)) {
        dir = sub.dataAddress;
        continue;
      }
      // Not a directory: only the path's last component may name the file.
      if (k == last) ok = PackName(a, parts[k], name) && FindInDirectory(a, dir, name, false, found);
      break;
    }
  }
  a.currentDirectory = remembered;
  if (!ok) return false;
  if (headOut) *headOut = found;
  // The holding directory is returned because the file key is built from its chain of names.
  if (directoryOut) *directoryOut = dir;
  return true;
}

// Builds the string a file's key is derived from: the archive key string (at most 63 bytes), then
// the file's upper-case name, then each enclosing directory's name, innermost first, up to the
// root. With key "K" and file "A.PNG" in "IMG" under "DATA", it gives "KA.PNGIMGDATA". The whole
// string is capped at 2040 bytes.
std::string BuildFileKeyString(const Archive& a, std::uint64_t directory, const ArchiveFileHead& head) {
  constexpr std::size_t kLimit = 2040;
  const std::size_t unit = static_cast<std::size_t>(CodeUnitSize(a.codePage));
  std::string s(a.keyString, static_cast<std::size_t>(std::clamp(a.keyLength, 0, 63)));
  auto append = [&](const std::string& name) {
    std::size_t room = kLimit > s.size() ? kLimit - s.size() : 0;
    std::size_t n = std::min(name.size(), room);
    // Each append is trimmed to whole code units, so the cap never splits a character.
    n -= n % unit;
    s.append(name, 0, n);
  };
  append(ArchiveUpperName(a, head));
  // Walk up to the root; a damaged table whose parents form a cycle ends the
  // walk after as many steps as the directory table has entries.
  const std::uint64_t maxSteps = a.tableSize / 32 + 1;
  for (std::uint64_t step = 0; step < maxSteps && s.size() < kLimit; ++step) {
    ArchiveDirectoryEntry e;
    // The walk ends at the root (offset 0), at an unreadable entry, or at an entry with no parent.
    if (directory == 0 || !ReadDirectoryEntry(a, directory, e) || e.parent == ArchiveNone) break;
    ArchiveFileHead own;
    if (!ReadFileHead(a, e.ownHead, own)) break;
    append(ArchiveUpperName(a, own));
    directory = e.parent;
  }
  return s;
}

bool DirectoryChainReachesRoot(const Archive& a, std::uint64_t directory) {
  // Each step must lead to the directory whose heads hold this directory's own
  // head, and that head must point back here; a cycle runs out of steps.
  const std::uint64_t maxSteps = a.tableSize / 32 + 1;
  // The limit uses <=, one step more than the count of directory entries, so a genuine chain
  // through every directory still reaches the root.
  for (std::uint64_t step = 0; step <= maxSteps; ++step) {
    if (directory == 0) return true;
    ArchiveDirectoryEntry e, parent;
    ArchiveFileHead own;
    if (!ReadDirectoryEntry(a, directory, e) || e.parent == ArchiveNone || !ReadFileHead(a, e.ownHead, own) ||
        (own.attributes & ArchiveAttributeDirectory) == 0 || own.dataAddress != directory ||
        !ReadDirectoryEntry(a, e.parent, parent))
      return false;
    const std::uint64_t count = static_cast<std::uint32_t>(parent.headCount);
    // The own head must be one of the parent's heads, at a 72-byte stride from its first head.
    // With firstHead 144 and count 3, only 144, 216 and 288 pass.
    if (e.ownHead < parent.firstHead || (e.ownHead - parent.firstHead) % 72 != 0 ||
        (e.ownHead - parent.firstHead) / 72 >= count)
      return false;
    directory = e.parent;
  }
  return false;
}

// Does nothing when neither the file nor the table is held. Otherwise it frees the table, closes
// the file, and rebuilds the Archive in place, so every field returns to its default value. It
// always returns 0.
int ShutDownArchive(Archive& a) {
  if (!a.file && !a.table) return 0;
  FreeTracked(a.table);
  if (a.file) CloseDiskFile(a.file);
  a.~Archive();
  new (&a) Archive();
  return 0;
}

// Returns 0 with the table block loaded into memory, or -1; after the file has been opened, every
// failure goes through fail, which shuts the archive down. A null keyString selects the default
// key, and at most 63 bytes of it are kept.
int OpenArchiveFile(Archive& a, const char* path, const char* keyString) {
  auto fail = [&] {
    ShutDownArchive(a);
    return -1;
  };
  if (!path) return -1;
  a.file = OpenDiskFile(path, 0, 1, 0);
  if (!a.file) return -1;
  a.path = path;
  a.fileSize = DiskFileSize(a.file);

  const char* ks = keyString ? keyString : defaultArchiveKey;
  std::size_t kl = std::min<std::size_t>(std::strlen(ks), 63);
  std::memcpy(a.keyString, ks, kl);
  a.keyString[kl] = 0;
  a.keyLength = static_cast<int>(kl);
  // The key is derived even for an archive flagged as keyless; noKey only decides whether it is
  // applied.
  DeriveArchiveKey(a.keyString, kl, a.key);

  std::uint8_t h[64];
  if (ReadDiskFile(h, 64, 1, a.file) != 1) return fail();  // a header cut short
  ArchiveHeader& hd = a.header;
  hd.magic = Le16(h);
  hd.version = Le16(h + 2);
  // Only this magic and version 8 are accepted.
  if (hd.magic != 0x5844 || hd.version != 8) return fail();
  hd.tableBlockSize = Le32(h + 4);
  hd.dataStart = Le64(h + 8);
  hd.tableStart = Le64(h + 16);
  hd.fileHeadTableOffset = Le64(h + 24);
  hd.directoryTableOffset = Le64(h + 32);
  hd.codePage = Le32(h + 40);
  hd.flags = Le32(h + 44);
  // A single byte; 255 turns off the head-and-tail layout in OpenArchiveStream.
  hd.headTailKiB = h[48];
  a.noKey = (hd.flags & ArchiveFlagNoKey) != 0;
  a.codePage = NameCodePage(hd.codePage);
  const std::uint8_t* key = a.noKey ? nullptr : a.key;

  const std::uint64_t size = static_cast<std::uint64_t>(a.fileSize);
  const std::uint64_t tableSize = hd.tableBlockSize;
  // The block must at least hold the root directory entry.
  if (tableSize > kMaxTableBlock || !FitsIn(hd.directoryTableOffset, 32, tableSize) ||
      hd.fileHeadTableOffset > tableSize || hd.tableStart > size)
    return fail();
  Tracked table(tableSize);
  if (!table.p) return fail();
  // A plain table is unscrambled with the mask starting at key[0], whatever its file offset.
  if (hd.flags & ArchiveFlagPlainTable) {
    if (!FitsIn(hd.tableStart, tableSize, size)) return fail();
    if (SeekDiskFile(a.file, static_cast<std::int64_t>(hd.tableStart), 0) != 0 ||
        !ReadAndUnscramble(table.p, tableSize, a.file, key, 0))
      return fail();
  } else {
    // A coded table runs to the end of the file; tableStart <= size was checked above, so this
    // cannot wrap.
    const std::uint64_t stored = size - hd.tableStart;
    Tracked coded(stored);
    if (!coded.p || SeekDiskFile(a.file, static_cast<std::int64_t>(hd.tableStart), 0) != 0 ||
        !ReadAndUnscramble(coded.p, stored, a.file, key, 0))
      return fail();
    // Every symbol takes at least one bit, so the decoded size is bounded by
    // the stored one.
    std::uint64_t lzSize = DecodeHuffman(coded.p, stored, nullptr, 0);
    // A call with a null output only measures the size. Results above eight times the stored size,
    // above twice the block cap, or below 9 bytes are refused before allocating.
    if (lzSize > stored * 8 || lzSize > kMaxTableBlock * 2 || lzSize < 9) return fail();
    Tracked lz(lzSize);
    bool complete = false;
    if (!lz.p) return fail();
    DecodeHuffman(coded.p, stored, lz.p, lzSize, &complete);
    // Each stage is measured first, and the LZ output must equal the header's block size exactly
    // before the real decode writes into the table.
    if (!complete || DecodeLz(lz.p, lzSize, nullptr, 0) != tableSize) return fail();
    DecodeLz(lz.p, lzSize, table.p, tableSize, &complete);
    if (!complete) return fail();
  }
  // The table now belongs to the archive, and freeing it falls to ShutDownArchive. Look-ups start
  // at the root.
  a.table = table.release();
  a.tableSize = tableSize;
  a.currentDirectory = 0;
  return 0;
}

// ---------------------------------------------------------------------------
// Archive streams.

int LocateArchiveFile(Archive& a, std::string_view path, ArchiveFileHead& head, std::uint64_t& directory) {
  // Returns 0 and fills head and directory when the path names a file whose bytes can be read;
  // otherwise it returns -1.
  if (!FindArchiveFile(a, path, &head, &directory)) return -1;
  // The file key is built from the names up the folder chain: a chain that
  // does not lead back to the root gives a key the file was not stored with,
  // and its bytes would come out wrong.
  if (!DirectoryChainReachesRoot(a, directory)) return -1;
  const std::uint64_t fileSize = static_cast<std::uint64_t>(a.fileSize);
  // The file's data must start inside the archive file.
  if (!FitsIn(a.header.dataStart, head.dataAddress, fileSize)) return -1;
  const std::uint64_t available = fileSize - (a.header.dataStart + head.dataAddress);
  if (head.lzSize == ArchiveNone && head.huffmanSize == ArchiveNone) {
    // Raw: the whole file must lie inside the archive.
    return head.size > available ? -1 : 0;
  }
  // Compressed sizes are checked when the stream is opened; here only the decoded size is capped.
  return head.size > kMaxDecodedFile ? -1 : 0;
}

// The fourth parameter is unused. Each stream opens its own disk handle, so streams keep separate
// positions. A file is stored raw, LZ only, Huffman only, or Huffman then LZ, and every non-raw
// file is fully decoded here into s.decoded.
int OpenArchiveStream(ArchiveStream& s, Archive& a, std::string_view path, int) {
  s = ArchiveStream{};
  auto fail = [&] {
    FreeTracked(s.decoded);
    if (s.file) CloseDiskFile(s.file);
    s = ArchiveStream{};
    return -1;
  };
  ArchiveFileHead head;
  std::uint64_t dir = 0;
  if (LocateArchiveFile(a, path, head, dir) != 0) return -1;
  s.file = OpenDiskFile(a.path.c_str(), 0, 1, 0);
  if (!s.file) return -1;
  s.archive = &a;
  s.head = head;
  s.noKey = a.noKey;
  if (!s.noKey) {
    std::string keyString = BuildFileKeyString(a, dir, head);
    DeriveArchiveKey(keyString.c_str(), keyString.size(), s.key);
  }
  const std::uint8_t* key = s.noKey ? nullptr : s.key;
  // S is the decoded size, Z the LZ stream size and H the Huffman stream size; ArchiveNone marks a
  // stage that is absent.
  const std::uint64_t S = head.size, Z = head.lzSize, H = head.huffmanSize;
  const std::uint64_t K = a.header.headTailKiB;
  const std::uint64_t fileSize = static_cast<std::uint64_t>(a.fileSize);
  const std::uint64_t p0 = a.header.dataStart + head.dataAddress;
  // LocateArchiveFile has already checked that p0 is within the file, so this does not wrap.
  const std::uint64_t available = fileSize - p0;
  s.dataPosition = p0;
  if (Z == ArchiveNone && H == ArchiveNone) return 0;  // raw: read on demand
  if (SeekDiskFile(s.file, static_cast<std::int64_t>(p0), 0) != 0) return fail();
  bool complete = false;
  if (H == ArchiveNone) {
    if (Z > available || Z < 9 || S > Z * kLzMaxRatio) return fail();
    Tracked scratch(Z);
    // Stored bytes are unscrambled with the mask starting at position S, the file's decoded size;
    // S = 10 starts at key[3].
    if (!scratch.p || !ReadAndUnscramble(scratch.p, Z, s.file, key, static_cast<std::int64_t>(S))) return fail();
    s.decoded = static_cast<std::uint8_t*>(AllocateTracked(S));
    if (!s.decoded || DecodeLz(scratch.p, Z, nullptr, 0) != S) return fail();
    DecodeLz(scratch.p, Z, s.decoded, S, &complete);
    if (!complete) return fail();
    return 0;
  }
  // T is the size the Huffman stage must rebuild: the LZ stream when there is one, otherwise the
  // file itself.
  const std::uint64_t T = Z != ArchiveNone ? Z : S;
  if (H > available || T > kMaxDecodedFile) return fail();
  if (Z != ArchiveNone && (Z < 9 || S > Z * kLzMaxRatio)) return fail();
  // When K is not 255 and T exceeds 2K KiB, only the first and last K KiB are Huffman coded. With
  // K = 4, part is 4096; a T of 20000 gives 8192 Huffman bytes and a raw middle of 11808.
  const bool headAndTail = K != 255 && K * 2048 < T;
  const std::uint64_t part = K * 1024;
  const std::uint64_t huffmanOut = headAndTail ? 2 * part : T;
  const std::uint64_t middle = headAndTail ? T - 2 * part : 0;
  // H <= available was checked first, so available - H cannot wrap.
  if (huffmanOut > H * 8 || middle > available - H) return fail();
  Tracked scratch(H);
  if (!scratch.p || !ReadAndUnscramble(scratch.p, H, s.file, key, static_cast<std::int64_t>(S))) return fail();
  Tracked lzStream;
  std::uint8_t* t;
  // With no LZ stage, the Huffman output is the file itself (T equals S) and goes straight into
  // the stream's buffer.
  if (Z == ArchiveNone) {
    s.decoded = static_cast<std::uint8_t*>(AllocateTracked(S));
    t = s.decoded;
  } else {
    lzStream.p = static_cast<std::uint8_t*>(AllocateTracked(T));
    t = lzStream.p;
  }
  if (!t || DecodeHuffman(scratch.p, H, nullptr, 0) != huffmanOut) return fail();
  DecodeHuffman(scratch.p, H, t, huffmanOut, &complete);
  if (!complete) return fail();
  if (headAndTail) {
    // The Huffman stream held the head and the tail; the middle follows it raw.
    std::memmove(t + T - part, t + part, part);
    // The raw middle continues the mask where the Huffman bytes ended, at position S + H.
    if (!ReadAndUnscramble(t + part, middle, s.file, key, static_cast<std::int64_t>(S + H))) return fail();
  }
  if (Z != ArchiveNone) {
    s.decoded = static_cast<std::uint8_t*>(AllocateTracked(S));
    if (!s.decoded || DecodeLz(t, T, nullptr, 0) != S) return fail();
    DecodeLz(t, T, s.decoded, S, &complete);
    if (!complete) return fail();
  }
  return 0;
}

// Copies up to count bytes from the current position and returns how many were copied. atEnd is
// set only by a call made at or past the end, so a read that stops exactly at the end leaves it
// clear until the next call.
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
    // The disk is sought only when its position differs, so sequential reads of a raw file need no
    // seek.
    const std::int64_t at = static_cast<std::int64_t>(s.dataPosition + s.position);
    if (TellDiskFile(s.file) != at) SeekDiskFile(s.file, at, 0);
    // The archive file may have been cut after it was opened: keep what came.
    m = ReadDiskFile(buffer, 1, m, s.file);
    // Raw bytes are unmasked from position S plus the stream position, matching the mask used when
    // the file was stored.
    if (!s.noKey) XorWithKey(buffer, m, static_cast<std::int64_t>(S + s.position), s.key);
  }
  s.position += m;
  s.atEnd = false;
  return m;
}

// Origin 0 is the start, 1 the current position and 2 the end. The target is clamped into [0,
// size], and an overflowing sum saturates. For a 100-byte file, (-30, 2) gives 70 and (500, 1)
// gives 100. It always returns 0 and clears atEnd.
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
// Reports -1 once atEnd is set and 0 otherwise.
int ArchiveStreamAtEnd(const ArchiveStream& s) { return s.atEnd ? -1 : 0; }
// Every read completes before it returns, so a stream is always idle.
int ArchiveStreamIsIdle(const ArchiveStream&) { return 1; }

int CloseArchiveStream(ArchiveStream& s) {
  FreeTracked(s.decoded);
  if (s.file) CloseDiskFile(s.file);
  s = ArchiveStream{};
  return 0;
}

// ---------------------------------------------------------------------------
// The overlay.

namespace {

// The slot index fills the low 28 bits of a handle, which 32768 slots fit easily.
constexpr int kMaxOpenFiles = 32768;
constexpr int kMaxArchives = 4096;
// The high four bits mark overlay handles, so 0, the failure value, is never a valid handle.
constexpr Stream kStreamTag = 0xF0000000u;

// One open file, served either by a disk handle or by a stream inside the archive at archiveIndex.
struct OverlayFile {
  bool inArchive = false;
  DiskFile disk = nullptr;
  int archiveIndex = -1;
  ArchiveStream stream;
};

// references counts the open files in this archive plus any look-up in progress;
// ReleaseUnusedArchives frees only slots at zero.
struct ArchiveSlot {
  int references = 0;
  Archive archive;
  std::string path;  // the upper-case candidate path
};

// The last archive a path mapped to, so that later paths under the same prefix skip the walk over
// candidate folders.
struct LastMapping {
  std::size_t prefixLength = 0;  // 0 = empty
  std::string path;              // upper-case archive path
  std::string diskPath;          // the same as found on the disk
  int index = -1;
};

struct Overlay {
  // Both tables have a fixed size, and a null entry is a free slot.
  std::vector<std::unique_ptr<OverlayFile>> files = std::vector<std::unique_ptr<OverlayFile>>(kMaxOpenFiles);
  int fileCount = 0;
  std::vector<std::unique_ptr<ArchiveSlot>> archives = std::vector<std::unique_ptr<ArchiveSlot>>(kMaxArchives);
  int archiveCount = 0;
  LastMapping lastMapping;
  // Upper-case candidate paths that hold no archive (none on the disk, or not
  // a valid one), so that opening a disk file costs no probe of its folders.
  std::unordered_set<std::string> absentArchives;
  // A recursive mutex, so a locked entry point may run code that takes it again.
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

// Turns a handle back into its record. It returns null for an untagged handle, a slot past the
// table, or a closed slot.
OverlayFile* Record(Stream stream) {
  if ((stream & kStreamTag) != kStreamTag) return nullptr;
  std::size_t slot = stream & 0x0FFFFFFFu;
  Overlay& o = State();
  return slot < o.files.size() ? o.files[slot].get() : nullptr;
}

// Only a to z change; bytes of multi-byte UTF-8 characters are all 0x80 or above and stay as they
// are.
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
  // "C:/GAME/DATA/A.PNG" tries "C:", then "C:/GAME", then "C:/GAME/DATA". The final component is
  // never tried, because its end is the end of the string. A leading "//" stays with the first
  // prefix.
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

// Ignores an index with no slot and never drops a count below zero.
void DropReference(int index) {
  Overlay& o = State();
  if (index >= 0 && index < kMaxArchives && o.archives[index] && o.archives[index]->references > 0)
    --o.archives[index]->references;
}

// Returns the slot of the archive at upperPath with one reference taken, opening it if needed, or
// -1. The hint is checked first; then every slot is scanned for the same path, while the first
// free slot is noted.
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
  // When the table is full, unused archives are released and the free slot is found again, since
  // the one noted before is no longer valid.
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
  // A newly opened archive gets the overlay key current at that moment; an archive already open
  // keeps the key it was opened with.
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
  // The path is made absolute and upper-cased. A path that lies below the cached prefix, with a
  // separator right after it, goes straight to that archive; if that archive cannot be acquired,
  // no walk is tried.
  Overlay& o = State();
  const std::string full = BuildFullPath(path);
  const std::string upper = UpperAscii(full);
  std::size_t prefix = std::string::npos;
  LastMapping& last = o.lastMapping;
  if (last.prefixLength > 0 && upper.size() > last.prefixLength &&
      upper.compare(0, last.prefixLength, last.path, 0, last.prefixLength) == 0 &&
      IsSep(upper[last.prefixLength])) {
    index = AcquireArchive(last.path, last.diskPath, last.index);
    if (index < 0) return -1;
    prefix = last.prefixLength;
  } else {
    prefix = WalkCandidates(upper, [&](std::size_t end) {
      // The directories are taken as written, so only the archive's own name
      // needs the case-insensitive look-up on the disk.
      std::string candidate = upper.substr(0, end) + ".DXA";
      // A candidate already known to hold no archive is skipped without touching the disk.
      if (o.absentArchives.count(candidate)) return false;
      int found = AcquireArchive(candidate, full.substr(0, end) + ".DXA", -1);
      if (found < 0) return false;
      index = found;
      last = LastMapping{end, candidate, full.substr(0, end) + ".DXA", found};
      return true;
    });
    if (prefix == std::string::npos) return -1;
  }
  // The part after the archive's folder is recoded from UTF-8 into the archive's name code page;
  // PackName folds its case again during look-up.
  const std::string rest = upper.substr(prefix + 1);
  if (!RecodeString(rest, CodePageUtf8, o.archives[index]->archive.codePage, inside)) {
    // A name the archive's code page cannot spell is not in the archive.
    DropReference(index);
    return -1;
  }
  return 0;
}

}  // namespace

// Lists every candidate archive path for a full path, shallowest first; returning false keeps the
// walk going, and nothing is probed.
std::vector<std::string> ArchiveCandidates(const std::string& fullPath) {
  std::vector<std::string> out;
  WalkCandidates(fullPath, [&](std::size_t end) {
    out.push_back(fullPath.substr(0, end) + ".DXA");
    return false;
  });
  return out;
}

// Shuts down and frees each archive that no open file or look-up references.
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

// A snapshot of every open archive's path and reference count.
std::vector<OverlayArchiveInfo> OverlayArchives() {
  std::vector<OverlayArchiveInfo> out;
  for (auto& slot : State().archives)
    if (slot) out.push_back({slot->path, slot->references});
  return out;
}

int OverlayOpenFileCount() { return State().fileCount; }

// Once the list is cleared, archives that appear later are probed again.
void ForgetArchiveProbes() {
  Overlay& o = State();
  std::lock_guard<std::recursive_mutex> guard(o.lock.mutex);
  o.absentArchives.clear();
}

// Returns the decoded size when an archive holds the path; otherwise, including when an archive
// serves the folder but lacks the file, it returns the size on disk, or -1 if neither exists. The
// reference taken by the mapping is dropped at once.
std::int64_t OverlayFileSize(const char* path) {
  Overlay& o = State();
  if (!o.initialised) InitArchiveOverlay();
  if (!path) return -1;
  std::lock_guard<std::recursive_mutex> guard(o.lock.mutex);
  int index = -1;
  std::string inside;
  if (MapPathToArchive(path, index, inside) == 0) {
    ArchiveFileHead head;
    std::uint64_t directory = 0;
    const int found = LocateArchiveFile(o.archives[index]->archive, inside, head, directory);
    DropReference(index);
    if (found == 0) return static_cast<std::int64_t>(head.size);
  }
  DiskFile file = OpenDiskFile(path, 0, 1, 0);
  if (!file) return -1;
  const std::int64_t size = DiskFileSize(file);
  CloseDiskFile(file);
  return size;
}

// Returns -1 if the overlay is already initialised. The file entry points call this lazily on
// first use.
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

// At most 63 bytes are kept. A null key reverts later-opened archives to the default key; archives
// already open keep theirs.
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

// Returns a tagged handle, or 0. The archive that maps the path is tried first; if no archive
// serves the path, or the stream cannot be opened, the file is opened from disk. The third
// parameter is unused, and the lowest free slot is taken.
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
  int index = -1;
  std::string inside;
  if (MapPathToArchive(path, index, inside) == 0) {
    if (OpenArchiveStream(record->stream, o.archives[index]->archive, inside, async) == 0) {
      record->inArchive = true;
      record->archiveIndex = index;
    } else {
      DropReference(index);
    }
  }
  if (!record->inArchive) {
    record->disk = OpenDiskFile(path, useCache, 1, async);
    // A failed disk open frees the record as it goes out of scope, and no slot is taken.
    if (!record->disk) return 0;
  }
  o.files[slot] = std::move(record);
  ++o.fileCount;
  return static_cast<Stream>(slot) | kStreamTag;
}

// Returns -1 for an unknown or closed handle. For an archive file, the archive's reference is
// dropped before its stream is closed.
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
  // The count is capped so size * count cannot overflow. Whole elements are returned: with size 4
  // and 10 bytes left, 10 bytes are copied and 2 is returned.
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

// Returns 1 for a file read from an archive, 0 for one on disk, and -1 for an unknown handle.
int OverlayFileFromArchive(Stream stream) {
  OverlayFile* f = Record(stream);
  if (!f) return -1;
  return f->inArchive ? 1 : 0;
}

// Always returns 0; the result of the change is not reported.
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
// Always -1; there is never a search to continue.
int FindNextOverlay(int, FileFindInfo*) { return -1; }
int CloseOverlayFind(int) { return 0; }
