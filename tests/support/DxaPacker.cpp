// Writes ".DXA" archives (version 8) for tests.
#include "DxaPacker.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "fileaccess/ArchiveInternal.h"
#include "platform/services/CodePage.h"

namespace qvtest::dxapack {

namespace {

// All bits set marks a field with no value: the root's parent in the directory table, and the
// coded sizes of directories, raw files and unused Huffman sizes in the head table.
constexpr std::uint64_t kNone = ~std::uint64_t{0};

// Little-endian: 0x1234 is written as 0x34, then 0x12; Put32 and Put64 follow the same byte order.
void Put16(std::string& s, std::uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
void Put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put64(std::string& s, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// ---- LZ -------------------------------------------------------------------

struct LzWriter {
  // The LZ stream being built; callers reserve its 9-byte header before the first Literal or
  // Match.
  std::string out;
  // A literal equal to this byte is written twice, so a single escape byte always starts a match.
  std::uint8_t escape = 0;
  // Distance of the last match, so that a match one farther can be coded without distance bytes.
  std::size_t previousDistance = 0;

  void Literal(std::uint8_t b) {
    out += static_cast<char>(b);
    if (b == escape) out += static_cast<char>(b);
  }
  // The code byte holds the low five bits of length-4 in bits 3-7, bit 2 when an extra length byte
  // follows, and in bits 0-1 the number of distance bytes minus one, or 3 for the repeat form.
  // Example: length 10, distance 300 gives lengthField 6, code 48, field 299 in two bytes, so code
  // 49, then bytes 0x2B 0x01.
  void Match(std::size_t length, std::size_t distance) {
    const std::size_t lengthField = length - 4;
    unsigned code = static_cast<unsigned>(((lengthField & 31) << 3) | (lengthField > 31 ? 4 : 0));
    std::size_t field = distance - 1;
    int bytes;
    // A code of 0xFF cannot be written (it would need a code byte of 0x100).
    if (distance == previousDistance + 1 && (code | 3) != 0xFF) {
      code |= 3;
      bytes = 0;
    } else {
      bytes = field <= 0xFF ? 1 : field <= 0xFFFF ? 2 : 3;
      code |= static_cast<unsigned>(bytes - 1);
    }
    out += static_cast<char>(escape);
    // A code at or above the escape value is written one higher, so the byte after an escape never
    // equals the escape.
    out += static_cast<char>(code < escape ? code : code + 1);
    // The longest match, 8195, gives lengthField 8191, and 8191 >> 5 is 255, the most this one
    // byte holds.
    if (lengthField > 31) out += static_cast<char>(lengthField >> 5);
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((field >> (8 * i)) & 0xFF);
    previousDistance = distance;
  }
};

// ---- Huffman --------------------------------------------------------------

struct Node {
  std::uint64_t weight;
  int parent;
  int child[2];
};

// Joins the two lightest parentless nodes 255 times, so node 510 ends as the root; strict
// comparisons let ties go to the lower index. Leaves of weight zero take part too, so every byte
// value gets a code.
void BuildTree(const std::uint16_t weights[256], Node nodes[511]) {
  for (int i = 0; i < 511; ++i) nodes[i] = Node{i < 256 ? weights[i] : 0u, -1, {-1, -1}};
  for (int n = 256; n < 511; ++n) {
    int first = -1, second = -1;
    for (int i = 0; i < n; ++i) {
      if (nodes[i].parent != -1) continue;
      if (first == -1 || nodes[i].weight < nodes[first].weight) {
        second = first;
        first = i;
      } else if (second == -1 || nodes[i].weight < nodes[second].weight) {
        second = i;
      }
    }
    // The lightest node becomes child[0] (bit 0) and the next lightest child[1] (bit 1).
    nodes[n] = Node{nodes[first].weight + nodes[second].weight, -1, {first, second}};
    nodes[first].parent = n;
    nodes[second].parent = n;
  }
}

// Bit writer that fills each byte from its top bit and writes each value's highest bit first;
// unused low bits of the last byte stay zero.
struct BitsMsbFirst {
  std::string out;
  // Starting at 8 makes the first bit open a new byte.
  int used = 8;
  void Put(std::uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      if (used == 8) {
        out += '\0';
        used = 0;
      }
      if ((value >> i) & 1) out.back() = static_cast<char>(out.back() | (0x80 >> used));
      ++used;
    }
  }
};

// Number of significant bits: 5 gives 3, 0 gives 0.
int BitLength(std::uint64_t v) {
  int n = 0;
  while (v) {
    ++n;
    v >>= 1;
  }
  return n;
}

// The width selector w of a field of (w + 1) x 2 bits that holds v.
int WidthFor(std::uint64_t v) { return std::max(0, (BitLength(v) + 1) / 2 - 1); }

// ---- names and keys -------------------------------------------------------

std::string UpperName(const std::string& name, int page) {
  // Only characters exactly one code unit long are decoded; a to z become upper case when the page
  // encodes the result in one unit, and longer characters are copied as they are. Bytes fewer than
  // one unit at the end are not copied.
  std::string out;
  std::size_t pos = 0;
  const int unit = CodeUnitSize(page);
  while (pos + unit <= name.size()) {
    int len = CharByteLength(name.data() + pos, page);
    if (pos + len > name.size()) len = static_cast<int>(name.size() - pos);
    std::string ch = name.substr(pos, len);
    if (len == unit) {
      int n = 0;
      unsigned code = DecodeChar(ch.data(), ch.size(), page, &n);
      if (code >= 'a' && code <= 'z') {
        char buf[8];
        if (EncodeChar(code - 0x20, page, buf, sizeof buf) == unit) ch.assign(buf, unit);
      }
    }
    out += ch;
    pos += len;
  }
  return out;
}

// Entry layout: units, then the 16-bit byte sum of the upper-case name, then the upper-case and
// original names, each zero-padded to units x 4 bytes. units = (size + 4) / 4 leaves at least one
// zero byte: a 4-byte name takes 2 units, and an empty name 1.
std::string NameEntry(const std::string& name, int page) {
  const std::string upper = UpperName(name, page);
  const std::size_t units = (name.size() + 4) / 4;
  std::uint16_t parity = 0;
  for (unsigned char c : upper) parity = static_cast<std::uint16_t>(parity + c);
  std::string e;
  Put16(e, static_cast<std::uint16_t>(units));
  Put16(e, parity);
  e += upper;
  e.append(units * 4 - upper.size(), '\0');
  e += name;
  e.append(units * 4 - name.size(), '\0');
  return e;
}

struct Dir;
// Either a file, pointing at its Entry, or a directory that owns its Dir.
struct Item {
  std::string name;  // in the archive's code page
  bool isDir = false;
  const Entry* entry = nullptr;
  std::unique_ptr<Dir> dir;
};
struct Dir {
  Dir* parent = nullptr;
  std::string name;
  std::vector<Item> items;
  std::uint64_t entryOffset = 0;  // in the directory table
  std::uint64_t headOffset = 0;   // its own head in the head table
};

// Names are matched byte for byte after conversion to the code page. The pointer returned stays
// valid when items grows, since each Dir lives behind its own unique_ptr.
Dir* ChildDir(Dir* d, const std::string& name) {
  for (Item& it : d->items)
    if (it.isDir && it.name == name) return it.dir.get();
  Item it;
  it.name = name;
  it.isDir = true;
  it.dir = std::make_unique<Dir>();
  it.dir->parent = d;
  it.dir->name = name;
  d->items.push_back(std::move(it));
  return d->items.back().dir.get();
}

std::string ToPage(const std::string& utf8, int page) {
  std::string out;
  RecodeString(utf8, CodePageUtf8, page, out);
  return out;
}

}  // namespace

// Stream layout: original size (4 bytes), stream size including the 9-byte header (4 bytes),
// escape byte, then the codes. Both sizes keep only their low 32 bits.
std::string EncodeLz(std::string_view data) {
  const std::size_t n = data.size();
  const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
  std::array<std::size_t, 256> counts{};
  for (std::uint8_t b : data) ++counts[b];
  LzWriter w;
  // The least frequent byte, the lowest such value on ties, so doubled literals cost least.
  w.escape = static_cast<std::uint8_t>(std::min_element(counts.begin(), counts.end()) - counts.begin());
  w.out.assign(9, '\0');
  constexpr int kHashBits = 16;
  // head holds the latest position for each 16-bit hash of four bytes; prev links each position to
  // the previous one with the same hash.
  std::vector<std::int64_t> head(1u << kHashBits, -1), prev(n, -1);
  auto hash = [&](std::size_t i) {
    std::uint32_t v;
    std::memcpy(&v, p + i, 4);
    return (v * 2654435761u) >> (32 - kHashBits);
  };
  auto insert = [&](std::size_t i) {
    // Positions with fewer than four bytes left are never hashed, so the memcpy stays inside the
    // data.
    if (i + 4 > n) return;
    std::uint32_t h = hash(i);
    prev[i] = head[h];
    head[h] = static_cast<std::int64_t>(i);
  };
  std::size_t i = 0;
  while (i < n) {
    std::size_t bestLength = 0, bestDistance = 0;
    if (i + 4 <= n) {
      std::int64_t cand = head[hash(i)];
      // Checks at most 32 earlier positions, nearest first; a later candidate wins only with a
      // strictly longer match.
      for (int chain = 0; cand >= 0 && chain < 32; ++chain, cand = prev[cand]) {
        std::size_t distance = i - static_cast<std::size_t>(cand);
        // Three distance bytes hold field = distance - 1 up to 0xFFFFFF, so distances stop at
        // 2^24.
        if (distance > (1u << 24)) break;
        std::size_t limit = std::min<std::size_t>(8195, n - i), len = 0;
        while (len < limit && p[cand + len] == p[i + len]) ++len;
        if (len > bestLength) {
          bestLength = len;
          bestDistance = distance;
        }
      }
    }
    if (bestLength >= 4) {
      w.Match(bestLength, bestDistance);
      for (std::size_t k = 0; k < bestLength; ++k) insert(i + k);
      i += bestLength;
    } else {
      w.Literal(p[i]);
      insert(i);
      ++i;
    }
  }
  std::string& out = w.out;
  for (int k = 0; k < 4; ++k) out[k] = static_cast<char>((n >> (8 * k)) & 0xFF);
  for (int k = 0; k < 4; ++k) out[4 + k] = static_cast<char>((out.size() >> (8 * k)) & 0xFF);
  out[8] = static_cast<char>(w.escape);
  return out;
}

// Matches at distance unit.size() copy the bytes just written, so each one extends the repeat by
// up to 8195 bytes. A unit of one byte gets the repeat form from its first match, since 1 is
// previousDistance 0 plus one.
std::string LzOfRepeats(std::string_view head, std::string_view unit, std::uint64_t size, std::string_view tail) {
  std::array<std::size_t, 256> counts{};
  for (std::string_view part : {head, unit, tail})
    for (unsigned char b : part) ++counts[b];
  LzWriter w;
  w.escape = static_cast<std::uint8_t>(std::min_element(counts.begin(), counts.end()) - counts.begin());
  w.out.assign(9, '\0');
  for (unsigned char b : head) w.Literal(b);
  for (unsigned char b : unit) w.Literal(b);
  // The repeat region's bytes not yet written; the sizes must add up or this unsigned value wraps.
  std::uint64_t left = size - head.size() - unit.size() - tail.size();
  while (left >= 4) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, 8195));
    w.Match(n, unit.size());
    left -= n;
  }
  // Fewer than four bytes: literals of the repeat's next bytes.
  const std::uint64_t repeated = size - head.size() - tail.size() - left;
  for (std::uint64_t k = 0; k < left; ++k) w.Literal(static_cast<unsigned char>(unit[(repeated + k) % unit.size()]));
  for (unsigned char b : tail) w.Literal(b);
  std::string& out = w.out;
  for (int k = 0; k < 4; ++k) out[k] = static_cast<char>((size >> (8 * k)) & 0xFF);
  for (int k = 0; k < 4; ++k) out[4 + k] = static_cast<char>((out.size() >> (8 * k)) & 0xFF);
  out[8] = static_cast<char>(w.escape);
  return out;
}

// Output: a header of bit fields written top bit first, padded to a byte, then the payload. The
// header holds the data size, the payload size and the 256 weights, the first as is and each later
// one as a signed difference from the one before.
std::string EncodeHuffman(std::string_view data) {
  std::array<std::uint64_t, 256> counts{};
  for (unsigned char b : data) ++counts[b];
  const std::uint64_t most = *std::max_element(counts.begin(), counts.end());
  std::uint16_t weights[256];
  for (int i = 0; i < 256; ++i) {
    // When a byte occurs more than 65535 times, counts are scaled so the largest is 65535; any
    // byte that occurs keeps a weight of at least 1.
    std::uint64_t w = most > 65535 ? counts[i] * 65535 / most : counts[i];
    if (counts[i] > 0 && w == 0) w = 1;
    weights[i] = static_cast<std::uint16_t>(w);
  }
  Node nodes[511];
  BuildTree(weights, nodes);
  // Each leaf's code, from the root down.
  std::vector<std::vector<std::uint8_t>> codes(256);
  for (int leaf = 0; leaf < 256; ++leaf) {
    for (int n = leaf; nodes[n].parent != -1; n = nodes[n].parent)
      codes[leaf].push_back(nodes[nodes[n].parent].child[1] == n ? 1 : 0);
    std::reverse(codes[leaf].begin(), codes[leaf].end());
  }
  std::string payload;
  std::uint64_t bit = 0;
  for (unsigned char b : data) {
    for (std::uint8_t c : codes[b]) {
      if (bit % 8 == 0) payload += '\0';
      // Unlike the header, payload bits fill each byte from its lowest bit.
      if (c) payload.back() = static_cast<char>(payload.back() | (1 << (bit % 8)));
      ++bit;
    }
  }
  BitsMsbFirst h;
  const std::uint64_t d = data.size();
  // Size field: six bits of BitLength - 1, then the size in that many bits plus one. 1000 has 10
  // bits, so 9, then 10 bits; empty data writes 0 in one bit.
  const int a = d == 0 ? 0 : BitLength(d) - 1;
  h.Put(static_cast<std::uint64_t>(a), 6);
  h.Put(d, a + 1);
  const int b = payload.empty() ? 0 : BitLength(payload.size()) - 1;
  h.Put(static_cast<std::uint64_t>(b), 6);
  h.Put(payload.size(), b + 1);
  int w0 = WidthFor(weights[0]);
  h.Put(static_cast<std::uint64_t>(w0), 3);
  h.Put(weights[0], (w0 + 1) * 2);
  for (int i = 1; i < 256; ++i) {
    // Example: weights 7 then 2 give diff -5, so selector 1, sign 1, then 5 in four bits.
    int diff = weights[i] - weights[i - 1];
    std::uint64_t mag = static_cast<std::uint64_t>(diff < 0 ? -diff : diff);
    int w = WidthFor(mag);
    h.Put(static_cast<std::uint64_t>(w), 3);
    h.Put(diff < 0 ? 1 : 0, 1);
    h.Put(mag, (w + 1) * 2);
  }
  return h.out + payload;
}

std::string Pack(const std::vector<Entry>& entries, const Options& options) {
  const int page = options.codePage;
  Dir root;
  // Backslashes count as separators, and empty parts are dropped, so leading, doubled and trailing
  // separators are ignored; a path with no parts adds nothing. Files with the same path are both
  // added.
  for (const Entry& e : entries) {
    std::string path = e.path;
    std::replace(path.begin(), path.end(), '\\', '/');
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
      std::size_t end = path.find('/', start);
      if (end == std::string::npos) end = path.size();
      if (end > start) parts.push_back(path.substr(start, end - start));
      start = end + 1;
    }
    if (parts.empty()) continue;
    Dir* d = &root;
    for (std::size_t k = 0; k + 1 < parts.size(); ++k) d = ChildDir(d, ToPage(parts[k], page));
    Item it;
    it.name = ToPage(parts.back(), page);
    it.entry = &e;
    d->items.push_back(std::move(it));
  }

  // Directories in breadth-first order give the directory table.
  std::vector<Dir*> order{&root};
  for (std::size_t k = 0; k < order.size(); ++k)
    for (Item& it : order[k]->items)
      if (it.isDir) order.push_back(it.dir.get());
  // Each directory record is four 64-bit fields, so directory k starts at k x 32 in the directory
  // table.
  for (std::size_t k = 0; k < order.size(); ++k) order[k]->entryOffset = k * 32;

  ArchiveKey archiveKey;
  DeriveArchiveKey(options.keyString.c_str(), options.keyString.size(), archiveKey);
  // Per-file key strings start with at most 63 bytes of the key; the archive key uses all of it.
  const std::string keyString = options.keyString.substr(0, 63);

  std::string names, heads, dirs, data;
  auto addName = [&](const std::string& name) {
    std::uint64_t off = names.size();
    names += NameEntry(name, page);
    return off;
  };
  // Each head is eight 64-bit fields: name offset, attribute (0x10 directory, 0x20 file), three
  // fixed values, address, size, coded size and Huffman size.
  auto addHead = [&](std::uint64_t nameOffset, bool isDir, std::uint64_t address, std::uint64_t size, std::uint64_t z,
                     std::uint64_t hsize) {
    std::uint64_t off = heads.size();
    Put64(heads, nameOffset);
    Put64(heads, isDir ? 0x10 : 0x20);
    for (int t = 0; t < 3; ++t) Put64(heads, 0x01D9000000000000ull + t);
    Put64(heads, address);
    Put64(heads, size);
    Put64(heads, z);
    Put64(heads, hsize);
    return off;
  };
  // The root's head comes first, with an empty name and address 0, its own directory record.
  root.headOffset = addHead(addName(""), true, 0, 0, kNone, kNone);
  std::map<const Dir*, std::uint64_t> firstHead;
  for (Dir* d : order) {
    // Directories are visited in table order and their items' heads are written together, so a
    // directory's children are contiguous from this offset.
    firstHead[d] = heads.size();
    for (Item& it : d->items) {
      const std::uint64_t nameOffset = addName(it.name);
      if (it.isDir) {
        // A directory's address is its record's offset in the directory table.
        it.dir->headOffset = addHead(nameOffset, true, it.dir->entryOffset, 0, kNone, kNone);
        continue;
      }
      const Entry& e = *it.entry;
      // A supplied LZ stream counts only for Lz and LzHuffman storage; its first four bytes then
      // give the file's size S.
      const bool ready = !e.lzStream.empty() && e.storage != Storage::Raw && e.storage != Storage::Huffman;
      const std::uint64_t S =
          ready && e.lzStream.size() >= 4
              ? (static_cast<std::uint8_t>(e.lzStream[0]) | static_cast<std::uint8_t>(e.lzStream[1]) << 8 |
                 static_cast<std::uint8_t>(e.lzStream[2]) << 16 |
                 static_cast<std::uint64_t>(static_cast<std::uint8_t>(e.lzStream[3])) << 24)
              : e.data.size();
      std::string stored;
      std::uint64_t z = kNone, hs = kNone;
      if (e.storage == Storage::Raw) {
        stored = e.data;
      } else if (e.storage == Storage::Lz) {
        stored = ready ? e.lzStream : EncodeLz(e.data);
        if (options.editLzStream) options.editLzStream(e.path, stored);
        z = stored.size();
      } else {
        std::string t = e.storage == Storage::LzHuffman ? (ready ? e.lzStream : EncodeLz(e.data)) : e.data;
        if (e.storage == Storage::LzHuffman && options.editLzStream) options.editLzStream(e.path, t);
        if (e.storage == Storage::LzHuffman) z = t.size();
        const std::size_t k = static_cast<std::size_t>(options.headTailKiB);
        // With k set, streams longer than 2k KiB code only their first and last k KiB, together,
        // and store the middle after that block as it is. Example: k = 1 and 5000 bytes code 2048
        // bytes, then 2952 bytes follow.
        if (options.headTailKiB != 255 && k * 2048 < t.size()) {
          const std::size_t part = k * 1024;
          std::string coded = EncodeHuffman(t.substr(0, part) + t.substr(t.size() - part));
          hs = coded.size();
          stored = coded + t.substr(part, t.size() - 2 * part);
        } else {
          stored = EncodeHuffman(t);
          hs = stored.size();
        }
      }
      if (options.useKey) {
        // The file's key string: the key, its name, then its directories up
        // to the root, all upper-case.
        std::string ks = keyString + UpperName(it.name, page);
        // Walks from the file's directory up, stopping before the root, whose name is not added.
        for (const Dir* up = d; up != &root; up = up->parent) ks += UpperName(up->name, page);
        ks = ks.substr(0, 2040);
        ArchiveKey fileKey;
        DeriveArchiveKey(ks.c_str(), ks.size(), fileKey);
        // Scrambles the stored bytes, after any coding, with the size S passed as the offset
        // argument.
        XorWithKey(stored.data(), stored.size(), static_cast<std::int64_t>(S), fileKey);
      }
      // The address is the data offset before this file's bytes are appended.
      addHead(nameOffset, false, data.size(), S, z, hs);
      data += stored;
    }
  }
  for (Dir* d : order) {
    std::size_t count = d->items.size();
    // Record fields: the directory's own head, the parent's record offset (kNone for the root),
    // its item count, and its first child's head.
    Put64(dirs, d->headOffset);
    Put64(dirs, d->parent ? d->parent->entryOffset : kNone);
    Put64(dirs, count);
    Put64(dirs, firstHead[d]);
  }
  if (options.editDirectories) options.editDirectories(dirs);
  std::string table = names + heads + dirs;
  // The table is scrambled after coding and with offset 0, under the key derived from the whole
  // key string.
  std::string storedTable = options.plainTable ? table : EncodeHuffman(EncodeLz(table));
  if (options.useKey) XorWithKey(storedTable.data(), storedTable.size(), 0, archiveKey);

  // A 64-byte header: signature, version 8, uncoded table size, data start 64, table start,
  // offsets of the heads and directories inside the table, code page, flags (1 no key, 2 plain
  // table), head-and-tail size, 15 zero bytes.
  std::string out = "DX";
  Put16(out, 8);
  Put32(out, static_cast<std::uint32_t>(table.size()));
  Put64(out, 64);
  Put64(out, 64 + data.size());
  Put64(out, names.size());
  Put64(out, names.size() + heads.size());
  Put32(out, static_cast<std::uint32_t>(page));
  Put32(out, (options.useKey ? 0 : 1) | (options.plainTable ? 2 : 0));
  out += static_cast<char>(options.headTailKiB);
  out.append(15, '\0');
  return out + data + storedTable;
}

bool PackToFile(const std::vector<Entry>& entries, const Options& options, const std::string& archivePath) {
  std::string bytes = Pack(entries, options);
  std::error_code ec;
  std::filesystem::path parent = std::filesystem::path(archivePath).parent_path();
  // Errors making directories are ignored here; they show as a failed open, and then false.
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  std::ofstream f(archivePath, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // True when the open and the write both succeeded.
  return static_cast<bool>(f);
}

std::vector<Entry> CollectDirectory(const std::string& directory,
                                    const std::function<Storage(const std::string&)>& storageFor) {
  std::vector<Entry> out;
  namespace fs = std::filesystem;
  std::error_code ec;
  // Iteration stops at the first error, leaving the files found so far.
  for (fs::recursive_directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    Entry e;
    e.path = fs::relative(it->path(), directory).generic_string();
    std::ifstream f(it->path(), std::ios::binary);
    e.data.assign(std::istreambuf_iterator<char>(f), {});
    e.storage = storageFor ? storageFor(e.path) : Storage::Raw;
    out.push_back(std::move(e));
  }
  // Sorting by path makes the result independent of the order the file system lists files in.
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });
  return out;
}

bool PackDirectory(const std::string& directory, const std::string& archivePath, const Options& options,
                   const std::function<Storage(const std::string&)>& storageFor) {
  // Files are read, and storage chosen, before anything is packed.
  return PackToFile(CollectDirectory(directory, storageFor), options, archivePath);
}

}  // namespace qvtest::dxapack
