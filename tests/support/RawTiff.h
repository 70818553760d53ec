// Little-endian classic TIFF files put together entry by entry, for the tests
// and benchmarks that need files no TIFF writer makes: a directory that says
// one thing and strips that hold another, offsets that point anywhere, and
// strips of gigabytes of zeros in a few megabytes.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace qvtest {

class RawTiff {
 public:
  using Bytes = std::vector<std::uint8_t>;
  enum Type : std::uint16_t { kByte = 1, kAscii = 2, kShort = 3, kLong = 4 };

  // Appends data after what is there (at an even offset) and gives its offset.
  std::uint32_t Add(const Bytes& data) {
    if (bytes_.size() % 2) bytes_.push_back(0);
    const auto at = static_cast<std::uint32_t>(bytes_.size());
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return at;
  }

  // A directory entry; values that do not fit in the entry are stored after
  // the directory. A tag set again replaces its entry, unless `duplicate`.
  RawTiff& Set(std::uint16_t tag, Type type, std::vector<std::uint32_t> values, bool duplicate = false) {
    auto same = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.tag == tag; });
    if (same != entries_.end() && !duplicate) entries_.erase(same);
    entries_.push_back({tag, type, std::move(values)});
    return *this;
  }
  RawTiff& Short(std::uint16_t tag, std::vector<std::uint32_t> values) { return Set(tag, kShort, std::move(values)); }
  RawTiff& Long(std::uint16_t tag, std::vector<std::uint32_t> values) { return Set(tag, kLong, std::move(values)); }
  RawTiff& Drop(std::uint16_t tag) {
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.tag == tag; }),
                   entries_.end());
    return *this;
  }
  // An entry whose count says more (or fewer) values than it has: only `values`
  // are stored, out of line when the count asks for more than the entry holds.
  RawTiff& Counted(std::uint16_t tag, Type type, std::uint32_t count, std::vector<std::uint32_t> values) {
    Set(tag, type, std::move(values));
    entries_.back().count = count;
    return *this;
  }

  // The offset the next directory entry points at; 0 is none, kSelf the
  // directory itself.
  static constexpr std::uint32_t kSelf = 0xFFFFFFFFu;
  RawTiff& Next(std::uint32_t offset) {
    next_ = offset;
    return *this;
  }

  // The file: what was added, then the directory (entries in tag order unless
  // `unsorted`), then the values that did not fit in their entries.
  Bytes Done(bool unsorted = false) const {
    Bytes out = bytes_;
    if (out.size() % 2) out.push_back(0);
    const auto dir = static_cast<std::uint32_t>(out.size());
    Put32(out, 4, dir);
    std::vector<Entry> entries = entries_;
    if (!unsorted)
      std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    std::uint32_t spill = dir + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
    Bytes spilled;
    std::size_t values = 0;
    for (const Entry& e : entries) values += e.values.size() * 4;
    spilled.reserve(values);
    out.reserve(out.size() + 6 + 12 * entries.size() + values);
    Append16(out, static_cast<std::uint16_t>(entries.size()));
    for (const Entry& e : entries) {
      const std::uint32_t width = e.type == kShort ? 2 : e.type == kLong ? 4 : 1;
      const std::uint32_t count = e.count ? e.count : static_cast<std::uint32_t>(e.values.size());
      Bytes field;
      field.reserve(e.values.size() * width);
      for (std::uint32_t v : e.values) {
        if (width == 1) field.push_back(static_cast<std::uint8_t>(v));
        if (width == 2) Append16(field, static_cast<std::uint16_t>(v));
        if (width == 4) Append32(field, v);
      }
      Append16(out, e.tag);
      Append16(out, e.type);
      Append32(out, count);
      if (static_cast<std::uint64_t>(count) * width <= 4 && field.size() <= 4) {
        field.resize(4, 0);
        out.insert(out.end(), field.begin(), field.end());
      } else {
        Append32(out, spill + static_cast<std::uint32_t>(spilled.size()));
        spilled.insert(spilled.end(), field.begin(), field.end());
        if (spilled.size() % 2) spilled.push_back(0);
      }
    }
    Append32(out, next_ == kSelf ? dir : next_);
    out.insert(out.end(), spilled.begin(), spilled.end());
    return out;
  }

  static void Append16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  static void Append32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  static void Put32(Bytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }

 private:
  struct Entry {
    std::uint16_t tag;
    Type type;
    std::vector<std::uint32_t> values;
    std::uint32_t count = 0;  // 0: as many as the values
  };
  Bytes bytes_{'I', 'I', 42, 0, 0, 0, 0, 0};
  std::vector<Entry> entries_;
  std::uint32_t next_ = 0;
};

// A zlib stream of `n` zero bytes, as a TIFF Deflate strip or tile holds it.
// The fastest level: a gigabyte takes a couple of seconds and some 5 MB.
inline std::vector<std::uint8_t> DeflatedZeros(std::uint64_t n) {
  std::vector<std::uint8_t> out;
  z_stream z{};
  if (deflateInit(&z, 1) != Z_OK) return out;
  static const std::vector<std::uint8_t> zeros(1 << 16, 0);
  std::vector<std::uint8_t> chunk(1 << 16);
  int flush = Z_NO_FLUSH;
  do {
    const std::uint64_t take = std::min<std::uint64_t>(n, zeros.size());
    n -= take;
    z.next_in = const_cast<Bytef*>(zeros.data());
    z.avail_in = static_cast<uInt>(take);
    flush = n ? Z_NO_FLUSH : Z_FINISH;
    do {
      z.next_out = chunk.data();
      z.avail_out = static_cast<uInt>(chunk.size());
      deflate(&z, flush);
      out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
    } while (z.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&z);
  return out;
}

// The same, made once per size for the life of the process.
inline const std::vector<std::uint8_t>& DeflatedZerosOnce(std::uint64_t n) {
  static std::map<std::uint64_t, std::vector<std::uint8_t>> made;
  auto it = made.find(n);
  if (it == made.end()) it = made.emplace(n, DeflatedZeros(n)).first;
  return it->second;
}

// Tags and values used below.
enum TiffTag : std::uint16_t {
  kImageWidth = 256,
  kImageLength = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kPhotometric = 262,
  kStripOffsets = 273,
  kSamplesPerPixel = 277,
  kRowsPerStrip = 278,
  kStripByteCounts = 279,
  kPlanarConfig = 284,
  kTileWidth = 322,
  kTileLength = 323,
  kTileOffsets = 324,
  kTileByteCounts = 325,
  kExtraSamples = 338,
};
constexpr std::uint32_t kDeflate = 8, kMinIsBlack = 1, kRgb = 2, kUnassociatedAlpha = 2;

// A file of the given size whose every tile (tiled) or strip is the same
// Deflate stream of zeros, `samples` samples of `bits` bits a pixel, grey
// for one sample, else RGB with the rest unspecified extra samples (the
// fourth unassociated alpha when `alpha`). The bombs and the largest
// ordinary files of the tests and benchmarks.
struct ZeroTiff {
  std::uint32_t width = 1, height = 1;
  std::uint32_t samples = 1, bits = 8;
  bool alpha = false;
  std::uint32_t tileWidth = 0, tileLength = 0;  // 0: strips
  std::uint32_t rowsPerStrip = 0;               // 0: one strip
};

inline std::vector<std::uint8_t> MakeZeroTiff(const ZeroTiff& z) {
  RawTiff t;
  const bool tiled = z.tileWidth != 0;
  const std::uint32_t rows = z.rowsPerStrip ? z.rowsPerStrip : z.height;
  const std::uint64_t chunk = tiled ? static_cast<std::uint64_t>(z.tileWidth) * z.tileLength * z.samples * z.bits / 8
                                    : (static_cast<std::uint64_t>(z.width) * z.samples * z.bits + 7) / 8 * rows;
  const std::uint32_t count = tiled ? ((z.width + z.tileWidth - 1) / z.tileWidth) *
                                          ((z.height + z.tileLength - 1) / z.tileLength)
                                    : (z.height + rows - 1) / rows;
  const std::vector<std::uint8_t>& data = DeflatedZerosOnce(chunk);
  const std::uint32_t at = t.Add(data);
  t.Long(kImageWidth, {z.width}).Long(kImageLength, {z.height});
  t.Short(kBitsPerSample, std::vector<std::uint32_t>(z.samples, z.bits));
  t.Short(kCompression, {kDeflate}).Short(kPhotometric, {z.samples >= 3 ? kRgb : kMinIsBlack});
  t.Short(kSamplesPerPixel, {z.samples});
  const std::uint32_t colours = z.samples >= 3 ? 3 : 1;
  if (z.samples > colours) {
    std::vector<std::uint32_t> extra(z.samples - colours, 0);
    if (z.alpha) extra[0] = kUnassociatedAlpha;
    t.Short(kExtraSamples, extra);
  }
  if (tiled) {
    t.Long(kTileWidth, {z.tileWidth}).Long(kTileLength, {z.tileLength});
    t.Long(kTileOffsets, std::vector<std::uint32_t>(count, at));
    t.Long(kTileByteCounts, std::vector<std::uint32_t>(count, static_cast<std::uint32_t>(data.size())));
  } else {
    t.Long(kRowsPerStrip, {rows});
    t.Long(kStripOffsets, std::vector<std::uint32_t>(count, at));
    t.Long(kStripByteCounts, std::vector<std::uint32_t>(count, static_cast<std::uint32_t>(data.size())));
  }
  return t.Done();
}

}  // namespace qvtest
