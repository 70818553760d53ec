// Image headers read the way the decoders read them, every offset checked
// against the bytes at hand.
#include "platform/ImageHeader.h"

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

// The readers take their bytes from memory (a pointer) or from a file (a
// FileWindow, below) alike: d[pos] for any pos below the size.

// Reads of n bytes at pos, big- or little-endian; callers check the bounds.
template <class Bytes>
std::uint64_t ReadUnsigned(const Bytes& d, std::uint64_t pos, int n, bool bigEndian) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) {
    int shift = bigEndian ? 8 * (n - 1 - i) : 8 * i;
    v |= static_cast<std::uint64_t>(d[pos + static_cast<std::uint64_t>(i)]) << shift;
  }
  return v;
}

bool Fits(std::uint64_t size, std::uint64_t pos, std::uint64_t length) { return pos <= size && length <= size - pos; }

// The first position from pos (below size) whose byte is value, or with
// `equal` false is not; size when there is none.
std::uint64_t Scan(const std::uint8_t* d, std::uint64_t pos, std::uint64_t size, std::uint8_t value, bool equal) {
  if (equal) {
    const void* hit = pos < size ? std::memchr(d + pos, value, size - pos) : nullptr;
    return hit ? static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(hit) - d) : std::max(pos, size);
  }
  while (pos < size && d[pos] == value) ++pos;
  return pos;
}

class FileWindow;
std::uint64_t Scan(const FileWindow& d, std::uint64_t pos, std::uint64_t size, std::uint8_t value, bool equal);

template <class Bytes>
bool ReadPng(const Bytes& d, std::uint64_t size, ImageHeader& out, bool whole) {
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  for (int i = 0; i < 8; ++i)
    if (d[i] != kSignature[i]) return false;
  // The IHDR chunk comes first: length 13, type, width, height.
  if (!Fits(size, 8, 16)) return false;
  if (ReadUnsigned(d, 8, 4, true) != 13) return false;
  if (d[12] != 'I' || d[13] != 'H' || d[14] != 'D' || d[15] != 'R') return false;
  std::uint64_t w = ReadUnsigned(d, 16, 4, true), h = ReadUnsigned(d, 20, 4, true);
  if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) return false;
  // Every chunk up to IEND must lie inside the bytes. The decoder's reader
  // does not notice the end of the data: a chunk that runs past it is read
  // from stale bytes, over and over (a 74-byte file with one such chunk kept
  // the decoder busy for ever).
  for (std::uint64_t pos = 8; whole;) {
    if (!Fits(size, pos, 8)) return false;
    std::uint64_t length = ReadUnsigned(d, pos, 4, true);
    if (length > 0x7FFFFFFF || !Fits(size, pos + 8, length + 4)) return false;
    if (d[pos + 4] == 'I' && d[pos + 5] == 'E' && d[pos + 6] == 'N' && d[pos + 7] == 'D') break;
    pos += 12 + length;
  }
  out.format = ImageFormat::Png;
  out.width = static_cast<std::uint32_t>(w);
  out.height = static_cast<std::uint32_t>(h);
  return true;
}

bool IsStartOfFrame(std::uint8_t marker) {
  // SOF0..SOF15, less DHT (C4), JPG (C8) and DAC (CC).
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the markers as the JPEG decoder does (stray bytes and fill bytes before
// a marker are skipped) up to the first frame header, whose size it takes.
template <class Bytes>
bool ReadJpeg(const Bytes& d, std::uint64_t size, ImageHeader& out) {
  if (d[0] != 0xFF || d[1] != 0xD8) return false;
  std::uint64_t pos = 2;
  for (;;) {
    pos = Scan(d, pos, size, 0xFF, true);
    pos = Scan(d, pos, size, 0xFF, false);
    if (pos >= size) return false;
    std::uint8_t marker = d[pos++];
    if (marker == 0x00) continue;                                        // a stuffed zero, not a marker
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;  // RSTn, TEM: no length
    // A second start of image, the end of image or the scan before any frame
    // header: the decoder gives up.
    if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return false;
    if (!Fits(size, pos, 2)) return false;
    std::uint64_t length = ReadUnsigned(d, pos, 2, true);
    if (length < 2) return false;
    if (IsStartOfFrame(marker)) {
      // Length, precision, height, width.
      if (length < 8 || !Fits(size, pos, 7)) return false;
      out.format = ImageFormat::Jpeg;
      out.height = static_cast<std::uint32_t>(ReadUnsigned(d, pos + 3, 2, true));
      out.width = static_cast<std::uint32_t>(ReadUnsigned(d, pos + 5, 2, true));
      return true;
    }
    pos += length;
  }
}

// The value of a one-count integer directory entry, or false. Types: BYTE 1,
// SHORT 3, LONG 4, SBYTE 6, SSHORT 8, SLONG 9, LONG8 16, SLONG8 17. Values too
// wide for the entry's own field (LONG8 in a classic TIFF) are refused rather
// than followed.
template <class Bytes>
bool EntryValue(const Bytes& d, std::uint64_t entry, bool big, bool bigTiff, std::uint64_t& value) {
  int type = static_cast<int>(ReadUnsigned(d, entry + 2, 2, big));
  std::uint64_t count = ReadUnsigned(d, entry + 4, bigTiff ? 8 : 4, big);
  if (count != 1) return false;
  const std::uint64_t field = entry + (bigTiff ? 12 : 8);
  int width = 0;
  bool isSigned = false;
  switch (type) {
    case 1: width = 1; break;
    case 3: width = 2; break;
    case 4: width = 4; break;
    case 6:
      width = 1;
      isSigned = true;
      break;
    case 8:
      width = 2;
      isSigned = true;
      break;
    case 9:
      width = 4;
      isSigned = true;
      break;
    case 16: width = 8; break;
    case 17:
      width = 8;
      isSigned = true;
      break;
    default: return false;
  }
  if (width > (bigTiff ? 8 : 4)) return false;
  value = ReadUnsigned(d, field, width, big);
  if (isSigned && (value >> (8 * width - 1)) & 1) return false;  // negative
  return value <= 0xFFFFFFFFu;
}

// The first image directory's ImageWidth (256) and ImageLength (257); the
// first of duplicate entries counts, as with the decoder.
template <class Bytes>
bool ReadTiff(const Bytes& d, std::uint64_t size, ImageHeader& out) {
  bool big;
  if (d[0] == 'I' && d[1] == 'I') big = false;
  else if (d[0] == 'M' && d[1] == 'M') big = true;
  else return false;
  std::uint64_t version = ReadUnsigned(d, 2, 2, big);
  bool bigTiff = version == 43;
  if (version != 42 && !bigTiff) return false;

  std::uint64_t dir;
  if (bigTiff) {
    if (!Fits(size, 0, 16)) return false;
    if (ReadUnsigned(d, 4, 2, big) != 8 || ReadUnsigned(d, 6, 2, big) != 0) return false;
    dir = ReadUnsigned(d, 8, 8, big);
  } else {
    dir = ReadUnsigned(d, 4, 4, big);
  }
  const int countBytes = bigTiff ? 8 : 2, entryBytes = bigTiff ? 20 : 12;
  if (!Fits(size, dir, countBytes)) return false;
  std::uint64_t entries = ReadUnsigned(d, dir, countBytes, big);
  // The whole directory must be there, as the decoder reads it whole.
  if (entries > size / entryBytes || !Fits(size, dir + countBytes, entries * entryBytes)) return false;

  bool haveWidth = false, haveHeight = false;
  std::uint64_t w = 0, h = 0;
  // Once both are found the rest cannot change them.
  for (std::uint64_t i = 0; i < entries && !(haveWidth && haveHeight); ++i) {
    const std::uint64_t e = dir + countBytes + i * entryBytes;
    std::uint64_t tag = ReadUnsigned(d, e, 2, big);
    if (tag == 256 && !haveWidth) {
      if (!EntryValue(d, e, big, bigTiff, w)) return false;
      haveWidth = true;
    } else if (tag == 257 && !haveHeight) {
      if (!EntryValue(d, e, big, bigTiff, h)) return false;
      haveHeight = true;
    }
  }
  if (!haveWidth || !haveHeight) return false;
  out.format = ImageFormat::Tiff;
  out.width = static_cast<std::uint32_t>(w);
  out.height = static_cast<std::uint32_t>(h);
  return true;
}

// A file's bytes read through a window of a few kilobytes that moves to
// where they are asked for. A byte the file does not give (a read that fails
// or comes short) reads as 0 and marks the window failed.
class FileWindow {
 public:
  FileWindow(const ImageFileReader& read, std::uint64_t size) : read_(read), size_(size) {}
  std::uint8_t operator[](std::uint64_t pos) const {
    if (pos - start_ >= have_) Fill(pos);
    if (pos - start_ >= have_) {
      failed_ = true;
      return 0;
    }
    return bytes_[pos - start_];
  }
  bool failed() const { return failed_; }

  // As Scan over memory, a window at a time.
  std::uint64_t ScanFor(std::uint64_t pos, std::uint64_t size, std::uint8_t value, bool equal) const {
    while (pos < size) {
      if (pos - start_ >= have_) Fill(pos);
      if (pos - start_ >= have_) {
        failed_ = true;
        return size;
      }
      const std::uint8_t* p = bytes_ + (pos - start_);
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(have_ - (pos - start_), size - pos));
      const std::uint64_t at = Scan(p, 0, n, value, equal);
      if (at < n) return pos + at;
      pos += n;
    }
    return std::max(pos, size);
  }

 private:
  void Fill(std::uint64_t pos) const {
    start_ = pos;
    have_ = 0;
    if (pos >= size_) return;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof bytes_, size_ - pos));
    have_ = std::min(read_(pos, bytes_, want), want);
  }

  const ImageFileReader& read_;
  const std::uint64_t size_;
  mutable std::uint8_t bytes_[16 * 1024];
  mutable std::uint64_t start_ = 0;
  mutable std::size_t have_ = 0;
  mutable bool failed_ = false;
};

std::uint64_t Scan(const FileWindow& d, std::uint64_t pos, std::uint64_t size, std::uint8_t value, bool equal) {
  return d.ScanFor(pos, size, value, equal);
}

template <class Bytes>
bool ReadHeader(const Bytes& data, std::uint64_t size, ImageHeader& out, bool whole) {
  out = ImageHeader{};
  if (size < 8) return false;
  bool ok = false;
  if (data[0] == 0x89) ok = ReadPng(data, size, out, whole);
  else if (data[0] == 0xFF) ok = ReadJpeg(data, size, out);
  else if (data[0] == 'I' || data[0] == 'M') ok = ReadTiff(data, size, out);
  return ok && out.width > 0 && out.height > 0;
}

}  // namespace

bool ReadImageHeader(const std::uint8_t* data, std::size_t size, ImageHeader& out) {
  out = ImageHeader{};
  return data && ReadHeader(data, size, out, true);
}

bool ReadImageHeaderFromHead(const std::uint8_t* data, std::size_t size, ImageHeader& out) {
  out = ImageHeader{};
  return data && ReadHeader(data, size, out, false);
}

bool ReadImageHeaderFromFile(const ImageFileReader& read, std::uint64_t size, ImageHeader& out) {
  FileWindow window(read, size);
  const bool ok = ReadHeader(window, size, out, false);
  if (window.failed()) out = ImageHeader{};
  return ok && !window.failed();
}

}  // namespace platform
