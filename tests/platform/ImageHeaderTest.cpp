// Image sizes read from the header before decoding: crafted headers of every
// accepted format, cut short at every byte, and files whose header claims a
// size far beyond what the viewer holds.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/Headless.h"
#include "platform/ImageHeader.h"
#include "platform/Platform.h"
#include "support/FontFiles.h"
#include "support/HeadlessPlatform.h"
#include "support/Scratch.h"

namespace {

using platform::ImageFormat;
using platform::ImageHeader;
using platform::ReadImageHeader;
using platform::ImageFileReader;
using platform::ReadImageHeaderFromFile;
using platform::ReadImageHeaderFromHead;

// A byte string built field by field.
struct Bytes {
  std::string b;
  Bytes& u8(unsigned v) {
    b.push_back(static_cast<char>(v & 0xFF));
    return *this;
  }
  Bytes& be16(unsigned v) { return u8(v >> 8).u8(v); }
  Bytes& be32(std::uint32_t v) { return be16(v >> 16).be16(v & 0xFFFF); }
  Bytes& le16(unsigned v) { return u8(v).u8(v >> 8); }
  Bytes& le32(std::uint32_t v) { return le16(v & 0xFFFF).le16(v >> 16); }
  Bytes& le64(std::uint64_t v) { return le32(static_cast<std::uint32_t>(v)).le32(static_cast<std::uint32_t>(v >> 32)); }
  Bytes& str(const std::string& s) {
    b += s;
    return *this;
  }
  Bytes& fill(std::size_t n, unsigned v) {
    b.append(n, static_cast<char>(v));
    return *this;
  }
};

std::uint32_t Crc32(const std::string& data) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (unsigned char ch : data) {
    c ^= ch;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

Bytes& PngChunk(Bytes& out, const std::string& type, const std::string& data) {
  out.be32(static_cast<std::uint32_t>(data.size())).str(type).str(data).be32(Crc32(type + data));
  return out;
}

// A complete, well-formed PNG of 70 bytes whose header claims w x h RGBA
// pixels; its one IDAT holds 262 compressed zeros.
std::string TinyPng(std::uint32_t w, std::uint32_t h) {
  Bytes out;
  out.u8(0x89).str("PNG").u8(0x0D).u8(0x0A).u8(0x1A).u8(0x0A);
  Bytes ihdr;
  ihdr.be32(w).be32(h).u8(8).u8(6).u8(0).u8(0).u8(0);
  PngChunk(out, "IHDR", ihdr.b);
  const unsigned char zeros[] = {0x78, 0xDA, 0x63, 0x60, 0x18, 0x05, 0x0C, 0x0C, 0x00, 0x01, 0x06, 0x00, 0x01};
  PngChunk(out, "IDAT", std::string(reinterpret_cast<const char*>(zeros), sizeof zeros));
  PngChunk(out, "IEND", "");
  return out.b;
}

// A JPEG up to its first scan: JFIF, a quantisation table, fill bytes, and a
// frame header (`sof`, e.g. 0xC0 baseline or 0xC2 progressive) of w x h.
std::string JpegHeader(unsigned w, unsigned h, unsigned sof = 0xC0) {
  Bytes out;
  out.u8(0xFF).u8(0xD8);
  out.u8(0xFF).u8(0xE0).be16(16).str("JFIF").u8(0).u8(1).u8(1).u8(0).be16(1).be16(1).u8(0).u8(0);
  out.u8(0xFF).u8(0xDB).be16(67).u8(0).fill(64, 1);
  out.u8(0xFF).u8(0xFF).u8(0xFF);  // fill bytes before a marker
  out.u8(0xFF).u8(sof).be16(17).u8(8).be16(h).be16(w).u8(3);
  for (unsigned c = 1; c <= 3; ++c) out.u8(c).u8(c == 1 ? 0x22 : 0x11).u8(0);
  out.u8(0xFF).u8(0xDA).be16(12).u8(3).u8(1).u8(0).u8(2).u8(0x11).u8(3).u8(0x11).u8(0).u8(63).u8(0);
  out.fill(16, 0x55).u8(0xFF).u8(0xD9);
  return out.b;
}

// A classic little-endian TIFF whose first directory holds the given entries
// (tag, type, value), each with a count of 1.
struct Entry {
  unsigned tag, type;
  std::uint32_t value;
};
std::string TiffLe(std::initializer_list<Entry> entries, std::uint32_t count = 1) {
  Bytes out;
  out.str("II").le16(42).le32(8).le16(static_cast<unsigned>(entries.size()));
  for (const Entry& e : entries) {
    out.le16(e.tag).le16(e.type).le32(count);
    if (e.type == 3 || e.type == 8) out.le16(e.value).le16(0);
    else if (e.type == 1 || e.type == 6) out.u8(e.value).u8(0).le16(0);
    else out.le32(e.value);
  }
  out.le32(0);
  return out.b;
}

// The same directory in a big-endian classic TIFF (SHORT width, LONG height).
std::string TiffBe(std::uint32_t w, std::uint32_t h) {
  Bytes out;
  out.str("MM").be16(42).be32(8).be16(2);
  out.be16(256).be16(3).be32(1).be16(w).be16(0);
  out.be16(257).be16(4).be32(1).be32(h);
  out.be32(0);
  return out.b;
}

// A little-endian BigTIFF with LONG8 sizes.
std::string BigTiff(std::uint64_t w, std::uint64_t h) {
  Bytes out;
  out.str("II").le16(43).le16(8).le16(0).le64(16).le64(2);
  out.le16(256).le16(16).le64(1).le64(w);
  out.le16(257).le16(16).le64(1).le64(h);
  out.le64(0);
  return out.b;
}

struct HeaderCase {
  const char* name;
  std::string bytes;
  bool ok;
  ImageFormat format;
  std::uint32_t width, height;
};

bool Read(const std::string& bytes, ImageHeader& h) {
  return ReadImageHeader(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), h);
}

// A header read from a file, through reads of at most `piece` bytes, is
// the one read from the whole file in memory (its PNG chunks not walked, as
// for a head); a file that gives fewer bytes than its size gives none.
void ExpectTheSameFromTheFile(const std::string& bytes, std::size_t piece = 5) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  ImageHeader inMemory, fromFile;
  const bool expected = ReadImageHeaderFromHead(data, bytes.size(), inMemory);
  const ImageFileReader read = [&](std::uint64_t pos, std::uint8_t* buffer, std::size_t n) -> std::size_t {
    if (pos >= bytes.size()) return 0;
    const std::size_t got = std::min({n, piece, static_cast<std::size_t>(bytes.size() - pos)});
    std::memcpy(buffer, data + pos, got);
    return got;
  };
  EXPECT_EQ(ReadImageHeaderFromFile(read, bytes.size(), fromFile), expected);
  EXPECT_EQ(fromFile.format, inMemory.format);
  EXPECT_EQ(fromFile.width, inMemory.width);
  EXPECT_EQ(fromFile.height, inMemory.height);
  if (bytes.size() > 8) {
    const ImageFileReader none = [](std::uint64_t, std::uint8_t*, std::size_t) -> std::size_t { return 0; };
    EXPECT_FALSE(ReadImageHeaderFromFile(none, bytes.size(), fromFile));
  }
}

TEST(ImageHeader, ReadsTheSizeThatEachDecoderWillUse) {
  std::string png = TinyPng(65535, 65535);
  std::string pngLength = png, pngType = png, pngWide = TinyPng(0x80000000u, 1);
  pngLength[11] = 14;  // IHDR must be 13 bytes long
  pngType[12] = 'i';   // and come first
  std::string sosFirst = JpegHeader(64, 48);
  sosFirst.replace(sosFirst.find("\xFF\xC0"), 2, "\xFF\xFE");  // the frame header becomes a comment
  Bytes garbage;  // stray bytes between segments are skipped, as the decoder does
  garbage.u8(0xFF)
      .u8(0xD8)
      .u8(0x12)
      .u8(0x34)
      .u8(0xFF)
      .u8(0xC0)
      .be16(11)
      .u8(8)
      .be16(300)
      .be16(200)
      .u8(1)
      .u8(1)
      .u8(0x11)
      .u8(0);
  Bytes dhtFirst;  // a Huffman table (C4) is no frame header, whatever its bytes look like
  dhtFirst.u8(0xFF).u8(0xD8).u8(0xFF).u8(0xC4).be16(7).u8(8).be16(9999).be16(9999);
  dhtFirst.u8(0xFF).u8(0xC1).be16(11).u8(8).be16(20).be16(10).u8(1).u8(1).u8(0x11).u8(0);
  Bytes appPastEnd;
  appPastEnd.u8(0xFF).u8(0xD8).u8(0xFF).u8(0xE1).be16(60000).fill(20, 0);
  Bytes shortLength;
  shortLength.u8(0xFF).u8(0xD8).u8(0xFF).u8(0xE0).be16(1).fill(20, 0);

  const HeaderCase cases[] = {
      {"png 65535 x 65535", png, true, ImageFormat::Png, 65535, 65535},
      {"png 640 x 480", TinyPng(640, 480), true, ImageFormat::Png, 640, 480},
      {"png IHDR of another length", pngLength, false, {}, 0, 0},
      {"png without IHDR first", pngType, false, {}, 0, 0},
      {"png width over 2^31 - 1", pngWide, false, {}, 0, 0},
      {"png width 0", TinyPng(0, 10), false, {}, 0, 0},
      {"png without IEND", TinyPng(640, 480).substr(0, 58), false, {}, 0, 0},
      {"jpeg baseline 65535 x 65535", JpegHeader(65535, 65535), true, ImageFormat::Jpeg, 65535, 65535},
      {"jpeg progressive 1024 x 768", JpegHeader(1024, 768, 0xC2), true, ImageFormat::Jpeg, 1024, 768},
      {"jpeg height 0 (set later by DNL)", JpegHeader(100, 0), false, {}, 0, 0},
      {"jpeg scan before any frame header", sosFirst, false, {}, 0, 0},
      {"jpeg stray bytes before a marker", garbage.b, true, ImageFormat::Jpeg, 200, 300},
      {"jpeg Huffman table before the frame", dhtFirst.b, true, ImageFormat::Jpeg, 10, 20},
      {"jpeg segment longer than the file", appPastEnd.b, false, {}, 0, 0},
      {"jpeg segment length below 2", shortLength.b, false, {}, 0, 0},
      {"tiff LE SHORT x LONG", TiffLe({{256, 3, 65535}, {257, 4, 65535}}), true, ImageFormat::Tiff, 65535, 65535},
      {"tiff BE SHORT x LONG", TiffBe(300, 70000), true, ImageFormat::Tiff, 300, 70000},
      {"bigtiff LONG8", BigTiff(5000, 6000), true, ImageFormat::Tiff, 5000, 6000},
      {"bigtiff size over 32 bits", BigTiff(1ull << 32, 1), false, {}, 0, 0},
      {"tiff first of duplicate entries", TiffLe({{256, 3, 8}, {257, 3, 9}, {256, 4, 99999}}), true, ImageFormat::Tiff,
       8, 9},
      {"tiff BYTE sizes", TiffLe({{256, 1, 7}, {257, 1, 5}}), true, ImageFormat::Tiff, 7, 5},
      {"tiff negative SSHORT", TiffLe({{256, 8, 0xFFFF}, {257, 3, 5}}), false, {}, 0, 0},
      {"tiff count of 2", TiffLe({{256, 3, 8}, {257, 3, 9}}, 2), false, {}, 0, 0},
      {"tiff LONG8 in a classic file", TiffLe({{256, 16, 8}, {257, 3, 9}}), false, {}, 0, 0},
      {"tiff without a height", TiffLe({{256, 3, 8}, {258, 3, 8}}), false, {}, 0, 0},
      {"gif", Bytes().str("GIF89a").le16(1).le16(1).fill(20, 0).b, false, {}, 0, 0},
      {"bmp", Bytes().str("BM").fill(60, 0).b, false, {}, 0, 0},
      {"text", "this is not a picture at all", false, {}, 0, 0},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectTheSameFromTheFile(c.bytes);
    ImageHeader h;
    ASSERT_EQ(Read(c.bytes, h), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(h.format, c.format);
    EXPECT_EQ(h.width, c.width);
    EXPECT_EQ(h.height, c.height);
  }
}

TEST(ImageHeader, OffsetsPointingOutsideTheFileAreRefused) {
  Bytes far;  // the first directory beyond the end
  far.str("II").le16(42).le32(0xFFFFFFF0u).fill(8, 0);
  Bytes manyEntries;  // a directory of 65535 entries in a 30-byte file
  manyEntries.str("MM").be16(42).be32(8).be16(0xFFFF).fill(20, 0);
  Bytes bigFar;  // BigTIFF offsets are 64-bit
  bigFar.str("II").le16(43).le16(8).le16(0).le64(~0ull).fill(8, 0);
  Bytes bigCount;
  bigCount.str("II").le16(43).le16(8).le16(0).le64(16).le64(1ull << 60).fill(40, 0);
  for (const std::string& bytes : {far.b, manyEntries.b, bigFar.b, bigCount.b}) {
    ImageHeader h;
    EXPECT_FALSE(Read(bytes, h));
  }
  ImageHeader h;
  EXPECT_FALSE(ReadImageHeader(nullptr, 100, h));
}

// Every prefix of a header (a file cut short anywhere) is either refused or,
// when it already holds the size, read as the whole one; a PNG must hold all
// its chunks. Nothing reads past the end (the sanitizer build checks that).
TEST(ImageHeader, AHeaderCutShortAnywhereIsRefusedOrReadTheSame) {
  struct Whole {
    const char* name;
    std::string bytes;
    std::size_t needed;  // bytes the reader needs: a PNG's every chunk, else up to the size fields
  };
  std::string jpeg = JpegHeader(1234, 567);
  std::string tiff = TiffLe({{256, 3, 1234}, {257, 4, 567}});
  const Whole wholes[] = {
      {"png", TinyPng(1234, 567), TinyPng(1234, 567).size()},
      {"jpeg", jpeg, jpeg.find("\xFF\xC0") + 9},
      {"tiff", tiff, tiff.size() - 4},  // the whole directory, less the next-directory offset
      {"bigtiff", BigTiff(1234, 567), BigTiff(1234, 567).size() - 8},
  };
  for (const Whole& w : wholes) {
    for (std::size_t n = 0; n <= w.bytes.size(); ++n) {
      SCOPED_TRACE(std::string(w.name) + " cut to " + std::to_string(n));
      // A copy of exactly n bytes, so that a read past the end is caught.
      std::vector<std::uint8_t> cut(w.bytes.begin(), w.bytes.begin() + static_cast<std::ptrdiff_t>(n));
      ImageHeader h;
      bool ok = ReadImageHeader(cut.data(), cut.size(), h);
      EXPECT_EQ(ok, n >= w.needed);
      ExpectTheSameFromTheFile(std::string(cut.begin(), cut.end()));
      if (ok) {
        EXPECT_EQ(h.width, 1234u);
        EXPECT_EQ(h.height, 567u);
      }
    }
  }
}

TEST(ImageHeader, TheLimitCountsPixelsSoTallChipSheetsStayLoadable) {
  struct SizeCase {
    std::uint32_t w, h;
    bool accepted;
  };
  const SizeCase cases[] = {
      {640, 480, true},      {4096, 4096, true},    {512, 9600, true},  // 1200 chips of 64 x 64
      {1, 16777216, true},   {4097, 4096, false},   {1, 16777217, false},
      {20000, 20000, false}, {65535, 65535, false}, {0xFFFFFFFFu, 0xFFFFFFFFu, false},
      {0, 10, false},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    ImageHeader h;
    h.width = c.w;
    h.height = c.h;
    EXPECT_EQ(platform::ImageSizeAccepted(h), c.accepted);
  }
}

class ImageLimit : public ::testing::Test {
 protected:
  qvtest::HeadlessPlatform guard;
  qvtest::Scratch dir;

  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = dir.File(name);
    EXPECT_TRUE(qvtest::WriteBytes(path, bytes));
    return path;
  }
};

// The fault: a 70-byte PNG claiming 65535 x 65535 pixels was decoded first,
// which asked for 17 GB; now no decoder runs for it.
TEST_F(ImageLimit, FilesClaimingHugeSizesLoadAsMissingOnes) {
  ASSERT_EQ(TinyPng(65535, 65535).size(), 70u);
  const std::pair<const char*, std::string> files[] = {
      {"huge.png", TinyPng(65535, 65535)},
      {"huge.jpg", JpegHeader(65535, 65535)},
      {"huge.tif", TiffLe({{256, 4, 65535}, {257, 4, 65535}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1}})},
      {"huge-big.tif", BigTiff(100000, 100000)},
      {"cut.png", TinyPng(65535, 65535).substr(0, 20)},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    std::string path = Write(name, bytes);
    EXPECT_EQ(LoadImageFile(path.c_str()), -1);
    ImageHandle cells[4] = {7, 7, 7, 7};
    EXPECT_EQ(LoadImageCells(path.c_str(), 4, 2, 2, 64, 64, cells), -1);
    for (ImageHandle h : cells) EXPECT_EQ(h, -1);
  }
}

// The fault: a PNG whose tRNS chunk claims more bytes than the file holds kept
// the decoder reading stale bytes for ever (found by fuzzing). A PNG is now
// decoded only when every chunk up to IEND lies inside the file.
TEST_F(ImageLimit, APngWithAChunkRunningPastItsEndLoadsNothingAndReturns) {
  const unsigned char staleRead[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00,
      0x03, 0x00, 0x00, 0x00, 0x02, 0x01, 0x03, 0x00, 0x00, 0x00, 0xa7, 0xba, 0xf4, 0x59, 0x00, 0x00, 0x00, 0x03, 0x50,
      0x4c, 0x54, 0x45, 0x33, 0x66, 0x99, 0x3b, 0x23, 0x81, 0xd2, 0x00, 0x00, 0x7c, 0x01, 0x74, 0x52, 0x4e, 0x53, 0x80,
      0xad, 0x5e, 0x5b, 0x46, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x44, 0xae, 0x42, 0x60, 0x82};
  std::string bytes(reinterpret_cast<const char*>(staleRead), sizeof staleRead);
  std::string path = Write("stale-read.png", bytes);
  EXPECT_EQ(LoadImageFile(path.c_str()), -1);
  // Without its IEND chunk a whole picture is a file cut short, too.
  std::string whole = TinyPng(2, 2);
  std::string noEnd = Write("no-iend.png", whole.substr(0, whole.size() - 12));
  EXPECT_EQ(LoadImageFile(noEnd.c_str()), -1);
}

// A complete picture just over the limit is refused; it loaded before (it was
// decoded whole and only then measured against a limit four times larger).
TEST_F(ImageLimit, ACompletePictureOverTheLimitIsRefusedAndATallChipSheetLoads) {
  // One byte per pixel keeps the file quick to write.
  SDL_Surface* big = SDL_CreateRGBSurfaceWithFormat(0, 4100, 4100, 8, SDL_PIXELFORMAT_INDEX8);
  ASSERT_NE(big, nullptr);
  SDL_Color colour{0x20, 0x40, 0x60, 0xFF};
  SDL_SetPaletteColors(big->format->palette, &colour, 0, 1);
  SDL_FillRect(big, nullptr, 0);
  std::string path = dir.File("big.png");
  ASSERT_EQ(IMG_SavePNG(big, path.c_str()), 0);
  SDL_FreeSurface(big);
  EXPECT_EQ(LoadImageFile(path.c_str()), -1);

  std::string sheet = dir.WritePng("chips.png", 64, 9600, 0xFF336699);
  ASSERT_FALSE(sheet.empty());
  ImageHandle chips[150];
  ASSERT_EQ(LoadImageCells(sheet.c_str(), 150, 1, 150, 64, 64, chips), 0);
  int w = 0, h = 0;
  ASSERT_EQ(GetImageSize(chips[149], &w, &h), 0);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 64);
}

// TIFF still decodes (both byte orders), and formats the viewer does not take
// (BMP, GIF) load nothing, although the decoding library could read them.
TEST_F(ImageLimit, TiffPicturesLoadAndOtherFormatsDoNot) {
  // 2 x 2 grey pixels, uncompressed, one strip.
  auto grey = [](bool bigEndian) {
    Bytes out;
    auto u16 = [&](unsigned v) { bigEndian ? out.be16(v) : out.le16(v); };
    auto u32 = [&](std::uint32_t v) { bigEndian ? out.be32(v) : out.le32(v); };
    auto entry = [&](unsigned tag, unsigned type, std::uint32_t value) {
      u16(tag);
      u16(type);
      u32(1);
      if (type == 3) {
        u16(value);
        u16(0);
      } else {
        u32(value);
      }
    };
    out.str(bigEndian ? "MM" : "II");
    u16(42);
    u32(8);
    const unsigned entries = 10;
    const std::uint32_t pixels = 8 + 2 + entries * 12 + 4;
    u16(entries);
    entry(256, 3, 2);       // width
    entry(257, 3, 2);       // height
    entry(258, 3, 8);       // bits per sample
    entry(259, 3, 1);       // no compression
    entry(262, 3, 1);       // black is zero
    entry(273, 4, pixels);  // strip offset
    entry(277, 3, 1);       // samples per pixel
    entry(278, 3, 2);       // rows per strip
    entry(279, 4, 4);       // strip byte count
    entry(284, 3, 1);       // contiguous
    u32(0);
    out.u8(0x00).u8(0x40).u8(0x80).u8(0xFF);
    return out.b;
  };
  for (bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
    std::string path = Write(bigEndian ? "grey-mm.tif" : "grey-ii.tif", grey(bigEndian));
    ImageHandle h = LoadImageFile(path.c_str());
    ASSERT_GT(h, 0);
    ClearDrawTarget(nullptr);
    DrawImage(0, 0, h, 0);
    EXPECT_EQ(headless::PixelAt(0, 0), 0x000000u);
    EXPECT_EQ(headless::PixelAt(1, 0), 0x404040u);
    EXPECT_EQ(headless::PixelAt(0, 1), 0x808080u);
    EXPECT_EQ(headless::PixelAt(1, 1), 0xFFFFFFu);
  }

  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_FillRect(s, nullptr, 0xFFFF0000);
  std::string bmp = dir.File("red.bmp");
  ASSERT_EQ(SDL_SaveBMP(s, bmp.c_str()), 0);
  SDL_FreeSurface(s);
  EXPECT_EQ(LoadImageFile(bmp.c_str()), -1);
  // A 1 x 1 GIF.
  const unsigned char gif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                               0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00,
                               0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
  std::string gifPath = Write("red.gif", std::string(reinterpret_cast<const char*>(gif), sizeof gif));
  EXPECT_EQ(LoadImageFile(gifPath.c_str()), -1);
}

}  // namespace
