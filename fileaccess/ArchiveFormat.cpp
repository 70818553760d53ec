// The ".DXA" archive file: its header and table, and the lookup of a path
// through its directories.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "fileaccess/ArchiveInternal.h"
#include "platform/services/CodePage.h"
#include "platform/services/KitServices.h"

using namespace archive_detail;

namespace {

// Maps the header's code page to the one used for names: each listed page passes through unchanged
// and any other value falls back to CodePageShiftJis, so later splitting and folding always work
// in a page from this set.
int NameCodePage(std::uint32_t page) {
  switch (page) {
    case 932:
    case 936:
    case 949:
    case 950:
    case 1200:
    case 1201:
    case 1252:
    case 32764:
    case 32766:
    case 32767:
    case 65001: return static_cast<int>(page);
    default: return CodePageShiftJis;
  }
}

// Reports whether the character at p is a path separator and stores its byte length in *length,
// clamped to the bytes left and never below 1 so callers always advance. Only a character exactly
// one code unit long is decoded, so a byte inside a multi-byte character is never taken for a
// separator.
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
  // A tail shorter than one code unit is not scanned and ends up in the last component through
  // substr(start).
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
  parts.push_back(path.substr(start));
  return parts;
}

// The name record in the table: a count of 4-byte groups, a 16-bit byte sum, and the upper-cased
// name bytes that follow the 4-byte record head.
struct NameEntry {
  std::uint16_t units = 0;
  std::uint16_t parity = 0;
  const std::uint8_t* upper = nullptr;
};

// Offsets are relative to the table's start; both the 4-byte record head and all units * 4 name
// bytes must lie inside the table, or the entry is rejected.
bool ReadNameEntry(const Archive& a, std::uint64_t offset, NameEntry& e) {
  if (!FitsIn(offset, 4, a.tableSize)) return false;
  const std::uint8_t* p = a.table + offset;
  e.units = Le16(p);
  e.parity = Le16(p + 2);
  if (!FitsIn(offset + 4, static_cast<std::uint64_t>(e.units) * 4, a.tableSize)) return false;
  e.upper = p + 4;
  return true;
}

// Compares the cheap unit count and byte sum first, then all units * 4 bytes, so the zero padding
// in the packed name takes part in the match.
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
    // A directory and a file may share a name; wantDirectory picks which kind matches, and the
    // first such head wins.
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
  // offset is relative to the head table; the first check keeps the head's start inside the table,
  // the second its 72 bytes.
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

// A directory entry is 32 bytes of four little-endian 64-bit fields, addressed relative to the
// directory table.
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

std::string ArchiveUpperName(const Archive& a, const ArchiveFileHead& head) {
  NameEntry e;
  if (!ReadNameEntry(a, head.nameOffset, e)) return "";
  const std::size_t unit = static_cast<std::size_t>(CodeUnitSize(a.codePage));
  const std::size_t bytes = static_cast<std::size_t>(e.units) * 4;
  std::size_t n = 0;
  // Stops at the first all-zero code unit. With a 1-byte unit and name bytes "AB\0\0" the result
  // is "AB"; a damaged name record yields an empty string.
  while (n + unit <= bytes) {
    bool zero = true;
    for (std::size_t i = 0; i < unit; ++i) zero = zero && e.upper[n + i] == 0;
    if (zero) break;
    n += unit;
  }
  return std::string(reinterpret_cast<const char*>(e.upper), n);
}

bool PackName(const Archive& a, std::string_view text, PackedName& out, std::size_t* componentBytes) {
  // Resetting out zeroes the padding after the written bytes, which NameMatches compares byte for
  // byte.
  out = PackedName{};
  const int page = a.codePage;
  const int unit = CodeUnitSize(page);
  std::size_t pos = 0, written = 0;
  std::uint16_t sum = 0;
  bool fits = true;
  while (pos + unit <= text.size()) {
    std::size_t len = 0;
    if (IsSeparatorAt(text.data() + pos, text.size() - pos, page, &len)) break;
    if (static_cast<int>(len) == unit) {
      // Only a to z are folded; every other character is kept as it is.
      int n = 0;
      unsigned code = DecodeChar(text.data() + pos, len, page, &n);
      // A zero character ends the component as a separator would.
      if (code == 0) break;
      if (code >= 'a' && code <= 'z') code -= 0x20;
      std::uint8_t buf[8];
      int w = EncodeChar(code, page, buf, sizeof buf);
      // When the upper-cased code does not encode back to exactly one unit, the original bytes are
      // kept.
      if (w != unit) std::memcpy(buf, text.data() + pos, len);
      // The name buffer holds at most 1024 bytes; a longer component leaves the prefix written so
      // far and makes the call return false.
      if (written + len > 1024) {
        fits = false;
        break;
      }
      std::memcpy(out.bytes + written, buf, len);
    } else {
      if (written + len > 1024) {
        fits = false;
        break;
      }
      std::memcpy(out.bytes + written, text.data() + pos, len);
    }
    // The byte sum is taken over the stored (upper-cased) bytes, so it agrees with the sum kept in
    // the table. For "ab" it is 0x41 + 0x42 = 0x83.
    for (std::size_t i = 0; i < len; ++i) sum = static_cast<std::uint16_t>(sum + out.bytes[written + i]);
    written += len;
    pos += len;
  }
  if (componentBytes) *componentBytes = pos;
  out.parity = sum;
  // Rounds up and always leaves room for at least one zero byte: 2 bytes give 1 unit, 4 bytes give
  // 2 units.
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
  // A bare name is looked up only as a file in the current directory.
  if (!hasSeparator) {
    ok = PackName(a, path, name) && FindInDirectory(a, dir, name, false, found);
  } else {
    // SplitArchivePath always pushes a final part, so parts is never empty here.
    const std::size_t last = parts.size() - 1;
    for (std::size_t k = 0; k < parts.size(); ++k) {
      if (parts[k].empty()) {
        if (k == last) break;  // a trailing separator: the path names a directory
        // A leading or doubled separator restarts the walk at the root, offset 0.
        dir = 0;
        continue;
      }
      ArchiveFileHead sub;
      if (PackName(a, parts[k], name) && FindInDirectory(a, dir, name, true, sub)) {
        // A directory head's data address is the offset of its directory entry, which
        // DirectoryChainReachesRoot also checks.
        dir = sub.dataAddress;
        continue;
      }
      // Not a directory: only the path's last component may name the file.
      if (k == last) ok = PackName(a, parts[k], name) && FindInDirectory(a, dir, name, false, found);
      break;
    }
  }
  // The current directory is put back to its value on entry whatever the outcome; directoryOut
  // receives the directory that holds the file.
  a.currentDirectory = remembered;
  if (!ok) return false;
  if (headOut) *headOut = found;
  if (directoryOut) *directoryOut = dir;
  return true;
}

// Builds the key string from the archive's key text followed by the file's upper-cased name and
// then each ancestor's name up to the root, which adds none. For key "K" and file "A.TXT" in "DIR"
// under the root the result is "KA.TXTDIR".
std::string BuildFileKeyString(const Archive& a, std::uint64_t directory, const ArchiveFileHead& head) {
  constexpr std::size_t kLimit = 2040;
  const std::size_t unit = static_cast<std::size_t>(CodeUnitSize(a.codePage));
  std::string s(a.keyString, static_cast<std::size_t>(std::clamp(a.keyLength, 0, 63)));
  auto append = [&](const std::string& name) {
    std::size_t room = kLimit > s.size() ? kLimit - s.size() : 0;
    std::size_t n = std::min(name.size(), room);
    // Cuts only at whole code units so a 2-byte character is never split at the 2040-byte limit.
    n -= n % unit;
    s.append(name, 0, n);
  };
  append(ArchiveUpperName(a, head));
  // Walk up to the root; a damaged table whose parents form a cycle ends the
  // walk after as many steps as the directory table has entries.
  const std::uint64_t maxSteps = a.tableSize / 32 + 1;
  for (std::uint64_t step = 0; step < maxSteps && s.size() < kLimit; ++step) {
    ArchiveDirectoryEntry e;
    // Ends at the root, on an unreadable entry, or at a parent marked ArchiveNone.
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
  for (std::uint64_t step = 0; step <= maxSteps; ++step) {
    if (directory == 0) return true;
    ArchiveDirectoryEntry e, parent;
    ArchiveFileHead own;
    if (!ReadDirectoryEntry(a, directory, e) || e.parent == ArchiveNone || !ReadFileHead(a, e.ownHead, own) ||
        (own.attributes & ArchiveAttributeDirectory) == 0 || own.dataAddress != directory ||
        !ReadDirectoryEntry(a, e.parent, parent))
      return false;
    // The parent's head range is checked as in FindInDirectory, from the low 32 bits of its count.
    const std::uint64_t count = static_cast<std::uint32_t>(parent.headCount);
    // The own head must fall on a 72-byte step inside the parent's heads: with firstHead 144 and
    // count 3 only 144, 216 and 288 pass.
    if (e.ownHead < parent.firstHead || (e.ownHead - parent.firstHead) % 72 != 0 ||
        (e.ownHead - parent.firstHead) / 72 >= count)
      return false;
    directory = e.parent;
  }
  return false;
}

int ShutDownArchive(Archive& a) {
  // Nothing is open, so there is nothing to free.
  if (!a.file && !a.table) return 0;
  FreeTracked(a.table);
  if (a.file) CloseDiskFile(a.file);
  // Destroying and rebuilding in place returns every field to its default, so the same Archive can
  // be opened again.
  a.~Archive();
  new (&a) Archive();
  return 0;
}

int OpenArchiveFile(Archive& a, const char* path, const char* keyString) {
  // Each failure after the file is open goes through ShutDownArchive, which closes it and resets
  // the key and header already filled in.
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
  // The key text is cut to 63 bytes and kept zero-terminated; a null keyString uses
  // defaultArchiveKey.
  std::size_t kl = std::min<std::size_t>(std::strlen(ks), 63);
  std::memcpy(a.keyString, ks, kl);
  a.keyString[kl] = 0;
  a.keyLength = static_cast<int>(kl);
  DeriveArchiveKey(a.keyString, kl, a.key);

  std::uint8_t h[64];
  if (ReadDiskFile(h, 64, 1, a.file) != 1) return fail();  // a header cut short
  ArchiveHeader& hd = a.header;
  hd.magic = Le16(h);
  hd.version = Le16(h + 2);
  if (hd.magic != 0x5844 || hd.version != 8) return fail();
  hd.tableBlockSize = Le32(h + 4);
  hd.dataStart = Le64(h + 8);
  hd.tableStart = Le64(h + 16);
  hd.fileHeadTableOffset = Le64(h + 24);
  hd.directoryTableOffset = Le64(h + 32);
  hd.codePage = Le32(h + 40);
  hd.flags = Le32(h + 44);
  hd.headTailKiB = h[48];
  a.noKey = (hd.flags & ArchiveFlagNoKey) != 0;
  a.codePage = NameCodePage(hd.codePage);
  // With the no-key flag set, a null key is passed to ReadAndUnscramble.
  const std::uint8_t* key = a.noKey ? nullptr : a.key;

  const std::uint64_t size = static_cast<std::uint64_t>(a.fileSize);
  const std::uint64_t tableSize = hd.tableBlockSize;
  // The block must at least hold the root directory entry.
  if (tableSize > kMaxTableBlock || !FitsIn(hd.directoryTableOffset, 32, tableSize) ||
      hd.fileHeadTableOffset > tableSize || hd.tableStart > size)
    return fail();
  // Tracked frees its block on every early return; only release hands the table to the archive.
  Tracked table(tableSize);
  if (!table.p) return fail();
  // A plain table is stored as tableSize bytes at tableStart. Otherwise everything from tableStart
  // to the end of the file is the coded table, Huffman-coded over LZ.
  if (hd.flags & ArchiveFlagPlainTable) {
    if (!FitsIn(hd.tableStart, tableSize, size)) return fail();
    if (SeekDiskFile(a.file, static_cast<std::int64_t>(hd.tableStart), 0) != 0 ||
        !ReadAndUnscramble(table.p, tableSize, a.file, key, 0))
      return fail();
  } else {
    const std::uint64_t stored = size - hd.tableStart;
    Tracked coded(stored);
    if (!coded.p || SeekDiskFile(a.file, static_cast<std::int64_t>(hd.tableStart), 0) != 0 ||
        !ReadAndUnscramble(coded.p, stored, a.file, key, 0))
      return fail();
    // Every symbol takes at least one bit, so the decoded size is bounded by
    // the stored one.
    std::uint64_t lzSize = DecodeHuffman(coded.p, stored, nullptr, 0);
    if (lzSize > stored * 8 || lzSize > kMaxTableBlock * 2 || lzSize < 9) return fail();
    Tracked lz(lzSize);
    bool complete = false;
    if (!lz.p) return fail();
    DecodeHuffman(coded.p, stored, lz.p, lzSize, &complete);
    // The LZ output must come to exactly tableSize bytes, measured the same way before the real
    // decode.
    if (!complete || DecodeLz(lz.p, lzSize, nullptr, 0) != tableSize) return fail();
    DecodeLz(lz.p, lzSize, table.p, tableSize, &complete);
    if (!complete) return fail();
  }
  a.table = table.release();
  a.tableSize = tableSize;
  // Lookups start at the root directory.
  a.currentDirectory = 0;
  return 0;
}
