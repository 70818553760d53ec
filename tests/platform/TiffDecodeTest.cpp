// TIFF decoding: ordinary files of every kind give SDL_image's pixels (loaded
// from memory, converted to ARGB8888), as stored scenarios rely on; files
// whose strips or tiles decode to far more than the pictures they show, cost
// far more to start than their pixels to decode, or read the same bytes over
// and over, and JBIG strips whose own header claims a far larger bitmap, are
// refused before anything is decoded, and the largest ordinary files are not;
// damaged and unusual files, offsets and counts that cannot be read among
// them, decode or fail as SDL_image did, without a word on the standard
// error.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <tiffio.h>
#include <utility>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include "platform/ImageHeader.h"
#include "platform/Internal.h"
#include "support/HeadlessPlatform.h"
#include "support/PictureReference.h"
#include "support/RawTiff.h"
#include "support/TiffMemoryFile.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using qvtest::RawTiff;

// ---------------------------------------------------------------------------
// Pixel contents: gradients with noise, so that every rounding shows.

std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t c, std::uint32_t seed) {
  std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x51u) * 0x85EBCA77u ^ (c + 7u) * 0xC2B2AE3Du ^ seed * 0x27D4EB2Fu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

// Sample c of pixel (x, y) in 0..maxv: each sample runs along its own
// direction, with noise of about an eighth of the range; alpha samples
// (`alpha`) are also wholly clear or wholly opaque here and there.
unsigned Sample(int x, int y, int c, int w, int h, unsigned maxv, std::uint32_t seed, bool alpha) {
  if (alpha) {
    const std::uint32_t pick = Hash(x, y, 9, seed) % 7;
    if (pick == 0) return 0;
    if (pick == 1) return maxv;
  }
  double t;
  switch (c % 4) {
    case 0: t = (x + 0.5) / w; break;
    case 1: t = (y + 0.5) / h; break;
    case 2: t = (x + y + 1.0) / (w + h); break;
    default: t = (w - x + y + 0.5) / (w + h); break;
  }
  const long long amp = maxv >= 8 ? maxv / 8 : 1;
  const long long v = static_cast<long long>(t * maxv + 0.5) +
                      static_cast<long long>(Hash(x, y, c, seed) % static_cast<std::uint32_t>(2 * amp + 1)) - amp;
  return static_cast<unsigned>(v < 0 ? 0 : v > static_cast<long long>(maxv) ? maxv : v);
}

// ---------------------------------------------------------------------------
// TIFF files written with libtiff's own writer, into memory.

struct TiffSpec {
  std::uint32_t width = 61, height = 45;
  std::uint16_t photometric = PHOTOMETRIC_RGB;
  std::uint16_t bits = 8;
  std::uint16_t samples = 3;
  std::vector<std::uint16_t> extras;  // the kinds of the extra samples, counted in `samples`
  std::uint16_t compression = COMPRESSION_NONE;
  std::uint16_t predictor = PREDICTOR_NONE;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  std::uint32_t tileWidth = 0, tileLength = 0;  // 0: strips
  std::uint32_t rowsPerStrip = 0;               // 0: libtiff's choice
  bool bigEndian = false;
  bool bigTiff = false;  // 64-bit offsets
  std::uint16_t orientation = 0;  // 0: none written
  std::uint16_t fillOrder = 0;    // 0: none written
  std::uint32_t seed = 1;
};

// The samples of one chunk (strip or tile) of one plane, packed as the file
// holds them: rows of `across` pixels from (x0, y0), of `n` samples from
// sample `first` on; pixels past the image's edges are zero.
Bytes PackChunk(const TiffSpec& s, std::uint32_t x0, std::uint32_t y0, std::uint32_t across, std::uint32_t rows,
                int first, int n) {
  const std::size_t rowBytes = (static_cast<std::size_t>(across) * n * s.bits + 7) / 8;
  Bytes out(rowBytes * rows, 0);
  const unsigned maxv = (1u << s.bits) - 1;
  const int colours = s.samples - static_cast<int>(s.extras.size());
  for (std::uint32_t r = 0; r < rows; ++r) {
    std::size_t bit = r * rowBytes * 8;
    for (std::uint32_t i = 0; i < across; ++i) {
      const std::uint32_t x = x0 + i, y = y0 + r;
      for (int c = first; c < first + n; ++c, bit += s.bits) {
        if (x >= s.width || y >= s.height) continue;
        const bool alpha = c >= colours && !s.extras.empty() && s.extras[c - colours] != EXTRASAMPLE_UNSPECIFIED;
        unsigned v = Sample(static_cast<int>(x), static_cast<int>(y), c, static_cast<int>(s.width),
                            static_cast<int>(s.height), maxv, s.seed, alpha);
        if (s.photometric == PHOTOMETRIC_PALETTE) v = (v + Hash(x, y, 5, s.seed)) % (maxv + 1);
        if (s.bits == 16) {
          // Samples of 16 bits in the file's byte order, as libtiff expects them.
          const std::size_t at = bit / 8;
          out[at + (s.bigEndian ? 0 : 1)] = static_cast<std::uint8_t>(v >> 8);
          out[at + (s.bigEndian ? 1 : 0)] = static_cast<std::uint8_t>(v);
        } else {
          for (int b = s.bits - 1; b >= 0; --b) {
            const std::size_t at = bit + (s.bits - 1 - b);
            if (v >> b & 1) out[at / 8] |= static_cast<std::uint8_t>(0x80u >> (at % 8));
          }
        }
      }
    }
  }
  return out;
}

Bytes WriteTiff(const TiffSpec& s) {
  qvtest::TiffMemoryFile file;
  const std::string mode = std::string("w") + (s.bigEndian ? "b" : "l") + (s.bigTiff ? "8" : "");
  TIFF* t = qvtest::OpenTiffInMemory("parity", mode.c_str(), file);
  if (!t) return {};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, s.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, s.height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.samples);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, s.planar);
  TIFFSetField(t, TIFFTAG_COMPRESSION, s.compression);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.photometric);
  if (!s.extras.empty()) TIFFSetField(t, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(s.extras.size()), s.extras.data());
  if (s.predictor != PREDICTOR_NONE) TIFFSetField(t, TIFFTAG_PREDICTOR, s.predictor);
  if (s.orientation) TIFFSetField(t, TIFFTAG_ORIENTATION, s.orientation);
  if (s.fillOrder) TIFFSetField(t, TIFFTAG_FILLORDER, s.fillOrder);
  std::vector<std::uint16_t> map[3];
  if (s.photometric == PHOTOMETRIC_PALETTE) {
    for (int c = 0; c < 3; ++c)
      for (unsigned i = 0; i < (1u << s.bits); ++i)
        map[c].push_back(static_cast<std::uint16_t>(Hash(i, c, 3, s.seed)));
    TIFFSetField(t, TIFFTAG_COLORMAP, map[0].data(), map[1].data(), map[2].data());
  }
  if (s.compression == COMPRESSION_JPEG) {
    TIFFSetField(t, TIFFTAG_JPEGQUALITY, 90);
    if (s.photometric == PHOTOMETRIC_YCBCR) TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  }
  const bool separate = s.planar == PLANARCONFIG_SEPARATE;
  const int planes = separate ? s.samples : 1, perChunk = separate ? 1 : s.samples;
  bool ok = true;
  if (s.tileWidth) {
    TIFFSetField(t, TIFFTAG_TILEWIDTH, s.tileWidth);
    TIFFSetField(t, TIFFTAG_TILELENGTH, s.tileLength);
    for (int p = 0; p < planes; ++p)
      for (std::uint32_t y = 0; y < s.height; y += s.tileLength)
        for (std::uint32_t x = 0; x < s.width; x += s.tileWidth) {
          Bytes chunk = PackChunk(s, x, y, s.tileWidth, s.tileLength, separate ? p : 0, perChunk);
          ok = ok && TIFFWriteEncodedTile(t, TIFFComputeTile(t, x, y, 0, static_cast<std::uint16_t>(p)), chunk.data(),
                                          static_cast<tmsize_t>(chunk.size())) >= 0;
        }
  } else {
    const std::uint32_t rows = s.rowsPerStrip ? s.rowsPerStrip : TIFFDefaultStripSize(t, 0);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows);
    for (int p = 0; p < planes; ++p)
      for (std::uint32_t y = 0; y < s.height; y += rows) {
        Bytes chunk = PackChunk(s, 0, y, s.width, std::min(rows, s.height - y), separate ? p : 0, perChunk);
        ok = ok && TIFFWriteEncodedStrip(t, TIFFComputeStrip(t, y, static_cast<std::uint16_t>(p)), chunk.data(),
                                         static_cast<tmsize_t>(chunk.size())) >= 0;
      }
  }
  TIFFClose(t);
  return ok ? file.data : Bytes();
}

// ---------------------------------------------------------------------------
// The reference, the decoding the viewer did before, and the viewer's own.

using qvtest::Decoding;
using qvtest::DecodeWithSdlImage;
using qvtest::DecodeWithViewer;
using qvtest::Hex;
using qvtest::SamePicture;

struct FileCase {
  std::string name;
  std::function<Bytes()> make;
};

std::string CaseName(const testing::TestParamInfo<FileCase>& info) { return info.param.name; }
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

// ---------------------------------------------------------------------------
// Ordinary files: SDL_image's pixels and alpha flag, and nothing printed.

class TiffParity : public testing::TestWithParam<FileCase> {
 protected:
  qvtest::HeadlessPlatform platform_;
};

TEST_P(TiffParity, GivesSdlImagesPixelsAndPrintsNothing) {
  const FileCase& c = GetParam();
  const Bytes bytes = c.make();
  ASSERT_FALSE(bytes.empty()) << c.name << ": the test's writer failed";
  const Decoding want = DecodeWithSdlImage(bytes);
  ASSERT_TRUE(want.ok) << c.name << ": SDL_image does not decode the file: " << want.said;
  const Decoding got = DecodeWithViewer(bytes);
  ASSERT_TRUE(got.ok) << c.name << ": not decoded";
  EXPECT_TRUE(SamePicture(c.name, want, got));
  EXPECT_EQ(got.said, "") << c.name << ": the decoder printed on the standard error";
}

TiffSpec Rgb(std::uint16_t bits, std::uint32_t seed) {
  TiffSpec s;
  s.bits = bits;
  s.seed = seed;
  return s;
}

TiffSpec WithAlpha(TiffSpec s, std::uint16_t kind) {
  s.extras.push_back(kind);
  s.samples = static_cast<std::uint16_t>(s.samples + 1);
  return s;
}

TiffSpec Grey(std::uint16_t bits, std::uint32_t seed, std::uint16_t photometric = PHOTOMETRIC_MINISBLACK) {
  TiffSpec s = Rgb(bits, seed);
  s.photometric = photometric;
  s.samples = 1;
  return s;
}

TiffSpec Palette(std::uint16_t bits, std::uint32_t seed) {
  TiffSpec s = Grey(bits, seed, PHOTOMETRIC_PALETTE);
  return s;
}

TiffSpec Compressed(TiffSpec s, std::uint16_t compression, std::uint16_t predictor = PREDICTOR_NONE) {
  s.compression = compression;
  s.predictor = predictor;
  return s;
}

TiffSpec Tiled(TiffSpec s, std::uint32_t w, std::uint32_t h) {
  s.tileWidth = w;
  s.tileLength = h;
  return s;
}

TiffSpec Sized(TiffSpec s, std::uint32_t w, std::uint32_t h) {
  s.width = w;
  s.height = h;
  return s;
}

TiffSpec Separate(TiffSpec s) {
  s.planar = PLANARCONFIG_SEPARATE;
  return s;
}

TiffSpec BigEndian(TiffSpec s) {
  s.bigEndian = true;
  return s;
}

TiffSpec Big(TiffSpec s) {
  s.bigTiff = true;
  return s;
}

TiffSpec Strips(TiffSpec s, std::uint32_t rows) {
  s.rowsPerStrip = rows;
  return s;
}

TiffSpec Oriented(TiffSpec s, std::uint16_t orientation) {
  s.orientation = orientation;
  return s;
}

TiffSpec Jpeg(std::uint16_t photometric, std::uint16_t samples, std::uint32_t seed) {
  TiffSpec s = Rgb(8, seed);
  s.photometric = photometric;
  s.samples = samples;
  s.compression = COMPRESSION_JPEG;
  s.rowsPerStrip = 16;
  return s;
}

TiffSpec Cmyk(std::uint32_t seed) {
  TiffSpec s = Rgb(8, seed);
  s.photometric = PHOTOMETRIC_SEPARATED;
  s.samples = 4;
  return s;
}

TiffSpec Filled(TiffSpec s, std::uint16_t fillOrder) {
  s.fillOrder = fillOrder;
  return s;
}

// Bilevel JBIG as libtiff writes it: one strip for the whole picture.
TiffSpec Jbig(std::uint16_t photometric, std::uint32_t seed) {
  return Strips(Compressed(Grey(1, seed, photometric), COMPRESSION_JBIG), 1000);
}

FileCase T(std::string name, TiffSpec s) {
  return {std::move(name), [s] { return WriteTiff(s); }};
}

constexpr std::uint16_t kAssoc = EXTRASAMPLE_ASSOCALPHA, kUnassoc = EXTRASAMPLE_UNASSALPHA,
                        kUnspecified = EXTRASAMPLE_UNSPECIFIED;

std::vector<FileCase> OrdinaryCases() {
  return {
      T("Rgb8", Rgb(8, 1)),
      T("Rgb16", Rgb(16, 2)),
      T("Rgba8Associated", WithAlpha(Rgb(8, 3), kAssoc)),
      T("Rgba8Unassociated", WithAlpha(Rgb(8, 4), kUnassoc)),
      T("Rgba16Associated", WithAlpha(Rgb(16, 5), kAssoc)),
      T("Rgba16Unassociated", WithAlpha(Rgb(16, 6), kUnassoc)),
      T("RgbWithUnspecifiedExtra", WithAlpha(Rgb(8, 7), kUnspecified)),
      T("Grey8", Grey(8, 8)),
      T("Grey16", Grey(16, 9)),
      T("Grey4", Grey(4, 10)),
      T("Grey2", Grey(2, 11)),
      T("Bilevel", Grey(1, 12)),
      T("BilevelMinIsWhite", Grey(1, 13, PHOTOMETRIC_MINISWHITE)),
      T("Grey8MinIsWhite", Grey(8, 14, PHOTOMETRIC_MINISWHITE)),
      T("GreyAlpha8", WithAlpha(Grey(8, 15), kUnassoc)),
      T("GreyAlpha16Associated", WithAlpha(Grey(16, 16), kAssoc)),
      T("Palette8", Palette(8, 17)),
      T("Palette4", Palette(4, 18)),
      T("Palette1", Palette(1, 19)),
      T("Cmyk8", Cmyk(20)),
      T("Lzw", Compressed(Rgb(8, 21), COMPRESSION_LZW)),
      T("LzwPredictor", Compressed(WithAlpha(Rgb(8, 22), kUnassoc), COMPRESSION_LZW, PREDICTOR_HORIZONTAL)),
      T("Lzw16Predictor", Compressed(Grey(16, 23), COMPRESSION_LZW, PREDICTOR_HORIZONTAL)),
      T("Deflate", Compressed(Rgb(8, 24), COMPRESSION_ADOBE_DEFLATE)),
      T("DeflatePredictor", Compressed(Rgb(16, 25), COMPRESSION_ADOBE_DEFLATE, PREDICTOR_HORIZONTAL)),
      T("PackBits", Compressed(Grey(8, 26), COMPRESSION_PACKBITS)),
      T("PackBitsBilevel", Compressed(Grey(1, 27), COMPRESSION_PACKBITS)),
      T("Group4Fax", Compressed(Grey(1, 28, PHOTOMETRIC_MINISWHITE), COMPRESSION_CCITTFAX4)),
      T("JbigMinIsWhite", Jbig(PHOTOMETRIC_MINISWHITE, 62)),
      T("JbigMinIsBlack", Jbig(PHOTOMETRIC_MINISBLACK, 63)),
      T("JbigLeastSignificantBitFirst", Filled(Jbig(PHOTOMETRIC_MINISWHITE, 64), FILLORDER_LSB2MSB)),
      T("JbigMinIsBlackLeastSignificantBitFirst", Filled(Jbig(PHOTOMETRIC_MINISBLACK, 65), FILLORDER_LSB2MSB)),
      T("JbigOneByOne", Sized(Jbig(PHOTOMETRIC_MINISWHITE, 66), 1, 1)),
      // Small uncompressed tiles (16 x 16 of RGB) are refused by libtiff's
      // reading from a stream, SDL_image's and the viewer's alike: see the
      // unusual files below.
      T("Tiled", Tiled(Sized(Rgb(8, 29), 150, 100), 64, 64)),
      T("TiledRgba16Deflate", Tiled(Compressed(WithAlpha(Rgb(16, 30), kUnassoc), COMPRESSION_ADOBE_DEFLATE), 32, 16)),
      T("TiledPalette", Tiled(Palette(8, 31), 32, 32)),
      T("TiledLargerThanTheImage", Tiled(Sized(Rgb(8, 32), 5, 3), 256, 256)),
      T("BigEndianRgb16", BigEndian(Rgb(16, 33))),
      T("BigEndianGreyLzw16", BigEndian(Compressed(Grey(16, 34), COMPRESSION_LZW, PREDICTOR_HORIZONTAL))),
      T("BigEndianTiledRgba8", BigEndian(Tiled(WithAlpha(Rgb(8, 35), kAssoc), 16, 16))),
      T("BigTiffRgba8", Big(WithAlpha(Rgb(8, 56), kUnassoc))),
      T("BigTiffBigEndianTiledGrey16", Big(BigEndian(Tiled(Compressed(Grey(16, 57), COMPRESSION_LZW), 32, 32)))),
      T("SeparateRgb8", Separate(Rgb(8, 36))),
      T("SeparateRgba8", Separate(WithAlpha(Rgb(8, 37), kUnassoc))),
      T("SeparateRgb16Lzw", Separate(Compressed(Rgb(16, 38), COMPRESSION_LZW))),
      T("SeparateTiledRgba8", Separate(Tiled(WithAlpha(Rgb(8, 39), kAssoc), 32, 32))),
      T("SeparateTiledRgb8Deflate", Separate(Tiled(Compressed(Rgb(8, 53), COMPRESSION_ADOBE_DEFLATE), 16, 16))),
      T("JpegYCbCr", Jpeg(PHOTOMETRIC_YCBCR, 3, 40)),
      T("JpegRgb", Jpeg(PHOTOMETRIC_RGB, 3, 41)),
      T("JpegGrey", Jpeg(PHOTOMETRIC_MINISBLACK, 1, 42)),
      T("JpegYCbCrTiled", Tiled(Jpeg(PHOTOMETRIC_YCBCR, 3, 43), 32, 32)),
      T("OneByOne", Sized(Rgb(8, 44), 1, 1)),
      T("OneByOneGrey16", Sized(Grey(16, 45), 1, 1)),
      T("Wide257x3", Sized(WithAlpha(Rgb(8, 46), kUnassoc), 257, 3)),
      T("Tall3x257", Sized(Compressed(Grey(1, 47), COMPRESSION_LZW), 3, 257)),
      T("OneRowPerStrip", Strips(Compressed(Rgb(8, 48), COMPRESSION_ADOBE_DEFLATE), 1)),
      T("OneStripForAll", Strips(Rgb(8, 49), 1000)),
      T("BottomLeftOrigin", Oriented(Rgb(8, 50), ORIENTATION_BOTLEFT)),
      T("TopRightOrigin", Oriented(Tiled(Rgb(8, 51), 32, 32), ORIENTATION_TOPRIGHT)),
      T("LeftTopOrigin", Oriented(Rgb(8, 52), ORIENTATION_LEFTTOP)),
  };
}

INSTANTIATE_TEST_SUITE_P(Ordinary, TiffParity, testing::ValuesIn(OrdinaryCases()), CaseName);

// ---------------------------------------------------------------------------
// Files whose strips or tiles decode to far more than the picture shows,
// within a few megabytes: each refused before anything is decoded (SDL_image
// decoded them, holding hundreds of megabytes for seconds).

using qvtest::MakeZeroTiff;
using qvtest::ZeroTiff;

ZeroTiff Zeros(std::uint32_t w, std::uint32_t h, std::uint32_t samples, std::uint32_t bits) {
  ZeroTiff z;
  z.width = w;
  z.height = h;
  z.samples = samples;
  z.bits = bits;
  return z;
}

ZeroTiff ZeroTiles(ZeroTiff z, std::uint32_t w, std::uint32_t h) {
  z.tileWidth = w;
  z.tileLength = h;
  return z;
}

ZeroTiff ZeroStrips(ZeroTiff z, std::uint32_t rows) {
  z.rowsPerStrip = rows;
  return z;
}

ZeroTiff ZeroAlpha(ZeroTiff z) {
  z.alpha = true;
  return z;
}

FileCase Z(std::string name, ZeroTiff z) {
  return {std::move(name), [z] { return MakeZeroTiff(z); }};
}

class TiffBomb : public testing::TestWithParam<FileCase> {
 protected:
  qvtest::HeadlessPlatform platform_;
};

TEST_P(TiffBomb, IsRefusedQuietly) {
  const FileCase& c = GetParam();
  const Bytes bytes = c.make();
  ASSERT_FALSE(bytes.empty());
  platform::ImageHeader header;
  ASSERT_TRUE(platform::ReadImageHeader(bytes.data(), bytes.size(), header) && platform::ImageSizeAccepted(header))
      << c.name << ": the header alone should not give the file away";
  const Decoding got = DecodeWithViewer(bytes);
  EXPECT_FALSE(got.ok) << c.name << ": decoded to " << got.width << "x" << got.height;
  EXPECT_TRUE(got.pixels.empty() && got.width == 0 && got.height == 0) << c.name;
  EXPECT_EQ(got.said, "") << c.name;
}

std::vector<FileCase> BombCases() {
  return {
      // One grey tile of 64 Mi pixels, four times the pixel limit, under a
      // picture of one pixel.
      Z("TileBeyondThePixelLimit", ZeroTiles(Zeros(1, 1, 1, 8), 8192, 8192)),
      // A tile within the pixel limit whose five samples of 16 bits take 160 MiB.
      Z("TileOfManySamples", ZeroTiles(Zeros(64, 64, 5, 16), 4096, 4096)),
      // One strip of an accepted 2048 x 2048 picture, 17 samples of 16 bits a
      // pixel: 136 MiB, within what libtiff is let allocate at once.
      Z("StripOfManySamples", Zeros(2048, 2048, 17, 16)),
      // Strips of about a megabyte each, 288 MiB together for a picture of 64 MiB.
      Z("StripsTogetherBeyond", ZeroStrips(Zeros(4096, 4096, 9, 16), 16)),
      // A sliver of one pixel by 1.25 million, a strip a row: 20 MB of
      // offsets and counts for libtiff, and as many decoding steps as rows.
      Z("AStripForEachOfOverAMillionRows", ZeroStrips(Zeros(1, 5u << 18, 1, 8), 1)),
      // A tile thousands of times its picture: what it decodes to, and its
      // codec's own buffers, held for one pixel.
      Z("OneByOneUnderOneLargeTile", ZeroTiles(Zeros(1, 1, 3, 8), 4096, 4096)),
      Z("SliverUnderATallTile", ZeroTiles(Zeros(1, 4096, 1, 8), 2048, 8192)),
  };
}

INSTANTIATE_TEST_SUITE_P(Refused, TiffBomb, testing::ValuesIn(BombCases()), CaseName);

// ---------------------------------------------------------------------------
// The largest ordinary files decode all the same: the bounds leave room for
// every picture within the pixel limit in one strip or one tile at 16 bits for
// four samples, for tiles overhanging its edges, and for a strip a row.

struct LargeCase {
  std::string name;
  ZeroTiff file;
  std::uint32_t pixel;  // every pixel's value
};

std::string LargeCaseName(const testing::TestParamInfo<LargeCase>& info) { return info.param.name; }
void PrintTo(const LargeCase& c, std::ostream* os) { *os << c.name; }

class TiffAtTheBounds : public testing::TestWithParam<LargeCase> {
 protected:
  qvtest::HeadlessPlatform platform_;
};

TEST_P(TiffAtTheBounds, Decodes) {
  const LargeCase& c = GetParam();
  const Bytes bytes = MakeZeroTiff(c.file);
  platform::Image image;
  testing::internal::CaptureStderr();
  const bool ok = platform::DecodeImage(bytes, image);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
  ASSERT_TRUE(ok) << c.name;
  EXPECT_EQ(image.width, static_cast<int>(c.file.width));
  EXPECT_EQ(image.height, static_cast<int>(c.file.height));
  const auto other = std::find_if(image.pixels.begin(), image.pixels.end(), [&](std::uint32_t p) { return p != c.pixel; });
  EXPECT_TRUE(other == image.pixels.end()) << c.name << ": pixel " << (other - image.pixels.begin()) << " is "
                                           << Hex(*other) << ", expected " << Hex(c.pixel);
  EXPECT_EQ(image.hasAlpha, (c.pixel >> 24) != 255) << c.name;
}

std::vector<LargeCase> LargeCases() {
  return {
      {"OneStripRgba16", ZeroAlpha(Zeros(4096, 4096, 4, 16)), 0x00000000u},
      {"OneTileRgba16", ZeroAlpha(ZeroTiles(Zeros(4096, 4096, 4, 16), 4096, 4096)), 0x00000000u},
      // Four tiles of 4080 x 4080 over 4096 x 4096: 254 MiB decoded.
      {"OverhangingTilesRgba8", ZeroAlpha(ZeroTiles(Zeros(4096, 4096, 4, 8), 4080, 4080)), 0x00000000u},
      {"TallSheetOneRowPerStrip", ZeroStrips(Zeros(64, 65536, 1, 8), 1), 0xFF000000u},
      // Tiles larger than the picture, as writers make them: 512 x 512 and
      // 1024 x 1024 over the smallest pictures, and one tile a little larger
      // than the whole picture.
      {"SmallUnderA512Tile", ZeroTiles(Zeros(5, 3, 3, 8), 512, 512), 0xFF000000u},
      {"OneByOneUnderA1024Tile", ZeroTiles(Zeros(1, 1, 3, 8), 1024, 1024), 0xFF000000u},
      {"OneTileFourTimesItsPicture", ZeroTiles(Zeros(2048, 2048, 3, 8), 4096, 4096), 0xFF000000u},
  };
}

INSTANTIATE_TEST_SUITE_P(Largest, TiffAtTheBounds, testing::ValuesIn(LargeCases()), LargeCaseName);

// ---------------------------------------------------------------------------
// Damaged and unusual files: each decodes or fails as SDL_image's decoding
// did, to the same pixels, and nothing is printed (libtiff's warnings and
// errors went to the standard error).

// A small uncompressed RGB picture, 8 x 6, whose strips hold the given data
// at the given place; the cases below change it.
struct Plain {
  std::uint32_t width = 8, height = 6;
  Bytes pixels;
  RawTiff file;
  std::uint32_t at = 0;
};

Plain PlainRgb(std::uint32_t rowsPerStrip = 6) {
  Plain p;
  for (std::uint32_t i = 0; i < p.width * p.height * 3; ++i) p.pixels.push_back(static_cast<std::uint8_t>(i * 37 + 11));
  p.at = p.file.Add(p.pixels);
  std::vector<std::uint32_t> offsets, counts;
  for (std::uint32_t y = 0; y < p.height; y += rowsPerStrip) {
    offsets.push_back(p.at + y * p.width * 3);
    counts.push_back(std::min(rowsPerStrip, p.height - y) * p.width * 3);
  }
  p.file.Long(qvtest::kImageWidth, {p.width}).Long(qvtest::kImageLength, {p.height});
  p.file.Short(qvtest::kBitsPerSample, {8, 8, 8}).Short(qvtest::kCompression, {COMPRESSION_NONE});
  p.file.Short(qvtest::kPhotometric, {PHOTOMETRIC_RGB}).Short(qvtest::kSamplesPerPixel, {3});
  p.file.Long(qvtest::kRowsPerStrip, {rowsPerStrip});
  p.file.Long(qvtest::kStripOffsets, offsets).Long(qvtest::kStripByteCounts, counts);
  return p;
}

// The same picture with its directory first and its strip data after it, cut
// after `keep` bytes of that data.
Bytes DirectoryFirstCut(std::uint32_t keep) {
  Plain p = PlainRgb(2);
  RawTiff t;  // no data ahead of the directory
  const std::uint32_t rows = 2;
  auto build = [&](std::uint32_t dataAt) {
    std::vector<std::uint32_t> offsets, counts;
    for (std::uint32_t y = 0; y < p.height; y += rows) {
      offsets.push_back(dataAt + y * p.width * 3);
      counts.push_back(rows * p.width * 3);
    }
    RawTiff d = t;
    d.Long(qvtest::kImageWidth, {p.width}).Long(qvtest::kImageLength, {p.height});
    d.Short(qvtest::kBitsPerSample, {8, 8, 8}).Short(qvtest::kCompression, {COMPRESSION_NONE});
    d.Short(qvtest::kPhotometric, {PHOTOMETRIC_RGB}).Short(qvtest::kSamplesPerPixel, {3});
    d.Long(qvtest::kRowsPerStrip, {rows});
    d.Long(qvtest::kStripOffsets, offsets).Long(qvtest::kStripByteCounts, counts);
    return d.Done();
  };
  Bytes out = build(0);
  out = build(static_cast<std::uint32_t>(out.size()));
  out.insert(out.end(), p.pixels.begin(), p.pixels.begin() + std::min<std::size_t>(keep, p.pixels.size()));
  return out;
}

Bytes DeflatedStrip(const Bytes& data, bool garble) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  Bytes z(size, 0);
  compress2(z.data(), &size, data.data(), static_cast<uLong>(data.size()), 6);
  z.resize(size);
  if (garble)
    for (std::size_t i = 2; i < z.size(); ++i) z[i] = static_cast<std::uint8_t>(Hash(static_cast<std::uint32_t>(i), 0, 0, 7));
  return z;
}

// The picture's one strip deflated, its byte count as given (0: the true one).
Bytes DeflatedPlain(bool garble, std::int64_t countChange) {
  Plain p = PlainRgb();
  RawTiff t;
  const Bytes z = DeflatedStrip(p.pixels, garble);
  const std::uint32_t at = t.Add(z);
  t.Long(qvtest::kImageWidth, {p.width}).Long(qvtest::kImageLength, {p.height});
  t.Short(qvtest::kBitsPerSample, {8, 8, 8}).Short(qvtest::kCompression, {COMPRESSION_ADOBE_DEFLATE});
  t.Short(qvtest::kPhotometric, {PHOTOMETRIC_RGB}).Short(qvtest::kSamplesPerPixel, {3});
  t.Long(qvtest::kRowsPerStrip, {p.height});
  t.Long(qvtest::kStripOffsets, {at});
  t.Long(qvtest::kStripByteCounts, {static_cast<std::uint32_t>(static_cast<std::int64_t>(z.size()) + countChange)});
  return t.Done();
}

// The file with one entry of its (little-endian, classic) first directory
// rewritten: its type, its count and its value or the offset of its values.
Bytes WithEntry(Bytes file, std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
  auto get16 = [&](std::size_t at) { return static_cast<std::uint32_t>(file[at] | file[at + 1] << 8); };
  auto put = [&](std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) file[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  const std::size_t dir = get16(4) | get16(6) << 16;
  for (std::size_t e = dir + 2; e + 12 <= file.size() && e < dir + 2 + 12 * get16(dir); e += 12) {
    if (get16(e) != tag) continue;
    put(e + 2, type, 2);
    put(e + 4, count, 4);
    put(e + 8, value, 4);
  }
  return file;
}

// The entry's value or offset as it stands.
std::uint32_t EntryValue(const Bytes& file, std::uint16_t tag) {
  const std::size_t dir = file[4] | file[5] << 8 | file[6] << 16 | static_cast<std::size_t>(file[7]) << 24;
  const std::size_t n = file[dir] | file[dir + 1] << 8;
  for (std::size_t e = dir + 2; e < dir + 2 + 12 * n; e += 12)
    if ((file[e] | file[e + 1] << 8) == tag)
      return file[e + 8] | file[e + 9] << 8 | file[e + 10] << 16 | static_cast<std::uint32_t>(file[e + 11]) << 24;
  return 0;
}

// The 8 x 6 picture in strips of two rows (three strips, their offsets and
// counts stored out of line), one entry rewritten.
FileCase Garbled(std::string name, std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
  return {std::move(name), [=] { return WithEntry(PlainRgb(2).file.Done(), tag, type, count, value); }};
}

// The same with the entry's values left where they are.
FileCase Retyped(std::string name, std::uint16_t tag, std::uint16_t type, std::uint32_t count) {
  return {std::move(name), [=] {
            const Bytes file = PlainRgb(2).file.Done();
            return WithEntry(file, tag, type, count, EntryValue(file, tag));
          }};
}

template <typename Change>
FileCase Changed(std::string name, Change change, std::uint32_t rowsPerStrip = 6) {
  return {std::move(name), [change, rowsPerStrip] {
            Plain p = PlainRgb(rowsPerStrip);
            change(p);
            return p.file.Done();
          }};
}

class TiffUnusual : public testing::TestWithParam<FileCase> {
 protected:
  qvtest::HeadlessPlatform platform_;
};

TEST_P(TiffUnusual, DecodesOrFailsAsBeforeAndPrintsNothing) {
  const FileCase& c = GetParam();
  const Bytes bytes = c.make();
  ASSERT_FALSE(bytes.empty());
  EXPECT_TRUE(qvtest::AsSdlImageDid(c.name, DecodeWithSdlImage(bytes), DecodeWithViewer(bytes)));
}

std::vector<FileCase> UnusualCases() {
  using qvtest::kBitsPerSample;
  using qvtest::kCompression;
  using qvtest::kImageWidth;
  using qvtest::kPhotometric;
  using qvtest::kRowsPerStrip;
  using qvtest::kStripByteCounts;
  using qvtest::kStripOffsets;
  return {
      Changed("UnknownTags",
              [](Plain& p) {
                p.file.Long(65000, {1, 2, 3});
                p.file.Set(65001, RawTiff::kAscii, {'q', 'v', 0});
              }),
      Changed("UnknownTagOfAHugeCount",
              [](Plain& p) {
                p.file.Counted(65002, RawTiff::kLong, 0x40000000u, {7, 7});
              }),
      Changed("StripOutsideTheFile", [](Plain& p) { p.file.Long(kStripOffsets, {0x00F00000u}); }),
      Changed(
          "SecondStripOutsideTheFile",
          [](Plain& p) {
            p.file.Long(kStripOffsets, {p.at, 0x7FFFFFF0u, p.at});
          },
          2),
      Changed("NextDirectoryOutsideTheFile", [](Plain& p) { p.file.Next(0x7FFFFFF0u); }),
      Changed("NextDirectoryIsItself", [](Plain& p) { p.file.Next(RawTiff::kSelf); }),
      {"StripDataCutShort", [] { return DirectoryFirstCut(100); }},
      {"StripDataCutBeforeIt", [] { return DirectoryFirstCut(0); }},
      Changed("UnknownCompression", [](Plain& p) { p.file.Short(kCompression, {12345}); }),
      Changed("BadPhotometric", [](Plain& p) { p.file.Short(kPhotometric, {99}); }),
      Changed("NoPhotometric", [](Plain& p) { p.file.Drop(kPhotometric); }),
      Changed("ByteCountBeyondTheFile", [](Plain& p) { p.file.Long(kStripByteCounts, {0x10000000u}); }),
      Changed("ByteCountTooSmall", [](Plain& p) { p.file.Long(kStripByteCounts, {10}); }),
      Changed("NoByteCounts", [](Plain& p) { p.file.Drop(kStripByteCounts); }),
      {"DeflateCountTooSmall", [] { return DeflatedPlain(false, -20); }},
      {"DeflateGarbled", [] { return DeflatedPlain(true, 0); }},
      Changed("SevenBitsPerSample",
              [](Plain& p) {
                p.file.Short(kBitsPerSample, {7, 7, 7});
              }),
      Changed("BitsPerSampleDiffer",
              [](Plain& p) {
                p.file.Short(kBitsPerSample, {8, 16, 8});
              }),
      Changed("BitsPerSampleCountShort", [](Plain& p) { p.file.Short(kBitsPerSample, {8}); }),
      Changed("ZeroRowsPerStrip", [](Plain& p) { p.file.Long(kRowsPerStrip, {0}); }),
      Changed(
          "StripCountShort", [](Plain& p) { p.file.Long(kStripOffsets, {p.at}); }, 1),
      Changed("DuplicateWidth", [](Plain& p) { p.file.Set(kImageWidth, RawTiff::kLong, {9}, true); }),
      {"UnsortedDirectory", [] { return PlainRgb().file.Done(true); }},
      {"SmallUncompressedTiles", [] { return WriteTiff(Tiled(Rgb(8, 54), 16, 16)); }},
      {"SmallUncompressedPaletteTiles", [] { return WriteTiff(Tiled(Palette(8, 55), 16, 16)); }},
      Changed("ExtraSamplesBeyondSamples",
              [](Plain& p) {
                p.file.Short(qvtest::kExtraSamples, {2, 2, 2, 2});
              }),
      // Offsets and counts that cannot be read as libtiff reads them when it
      // opens a file: of a type they cannot have, outside the file, or of
      // the wrong count.
      Retyped("StripOffsetsAsFloat", kStripOffsets, 11, 3),
      Retyped("StripOffsetsAsAscii", kStripOffsets, 2, 12),
      Retyped("StripOffsetsAsSignedBytes", kStripOffsets, 6, 3),
      Retyped("StripByteCountsAsFloat", kStripByteCounts, 11, 3),
      Retyped("StripByteCountsAsDouble", kStripByteCounts, 12, 3),
      Garbled("StripOffsetsArrayOutsideTheFile", kStripOffsets, RawTiff::kLong, 3, 0x00F00000u),
      Garbled("StripByteCountsArrayOutsideTheFile", kStripByteCounts, RawTiff::kLong, 3, 0x00F00000u),
      Retyped("StripOffsetsCountTooLarge", kStripOffsets, RawTiff::kLong, 0x00100000u),
      Retyped("StripOffsetsCountOneShort", kStripOffsets, RawTiff::kLong, 2),
      Retyped("StripByteCountsCountTooLarge", kStripByteCounts, RawTiff::kLong, 0x00100000u),
      Retyped("StripOffsetsCountZero", kStripOffsets, RawTiff::kLong, 0),
      {"TileOffsetsAsFloat",
       [] {
         const Bytes file = WriteTiff(Tiled(Rgb(8, 71), 32, 32));
         return WithEntry(file, qvtest::kTileOffsets, 11, 4, EntryValue(file, qvtest::kTileOffsets));
       }},
      {"TileByteCountsArrayOutsideTheFile",
       [] {
         return WithEntry(WriteTiff(Tiled(Rgb(8, 72), 32, 32)), qvtest::kTileByteCounts, RawTiff::kLong, 4,
                          0x00F00000u);
       }},
  };
}

INSTANTIATE_TEST_SUITE_P(Files, TiffUnusual, testing::ValuesIn(UnusualCases()), CaseName);

// ---------------------------------------------------------------------------
// JBIG strips whose own header claims a bitmap far beyond the strip: its
// library allocates what the header says and ends the process when that
// fails. Each such file is refused, quietly, in a child process, so that a
// file that ends the process fails the test instead of ending the run. A
// header that claims a little more than its strip only fails the strip, and
// decodes as SDL_image decoded it.

// The raw bytes of a file's first strip: where they are in the file.
std::pair<std::uint64_t, std::uint64_t> FirstStrip(const Bytes& file) {
  qvtest::TiffMemoryFile f;
  f.data = file;
  TIFF* t = qvtest::OpenTiffInMemory("strip", "rm", f);
  if (!t) return {0, 0};
  const std::pair<std::uint64_t, std::uint64_t> at{TIFFGetStrileOffset(t, 0), TIFFGetStrileByteCount(t, 0)};
  TIFFClose(t);
  return at;
}

std::uint8_t Reversed(std::uint8_t b) {
  std::uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<std::uint8_t>(r | ((b >> i & 1) << (7 - i)));
  return r;
}

struct JbigClaim {
  std::string name;
  std::uint16_t fillOrder;
  std::uint32_t width, height;  // what the header claims (the strip is 1 x 1)
  std::uint8_t planes = 1;
  bool refused = true;
};

// A 1 x 1 JBIG picture written by libtiff, its strip's header changed to the
// claim; the header is read bit-reversed in a file of the default fill order.
Bytes JbigWithClaim(const JbigClaim& c) {
  Bytes file = WriteTiff(Filled(Sized(Jbig(PHOTOMETRIC_MINISWHITE, 70), 1, 1), c.fillOrder));
  const auto [at, count] = FirstStrip(file);
  if (file.empty() || count < 20 || at + count > file.size()) return {};
  const bool reversed = c.fillOrder == FILLORDER_MSB2LSB;
  auto put = [&](std::size_t i, std::uint8_t v) { file[at + i] = reversed ? Reversed(v) : v; };
  put(2, c.planes);
  for (int i = 0; i < 4; ++i) {
    put(4 + i, static_cast<std::uint8_t>(c.width >> (24 - 8 * i)));
    put(8 + i, static_cast<std::uint8_t>(c.height >> (24 - 8 * i)));
  }
  return file;
}

std::string JbigClaimName(const testing::TestParamInfo<JbigClaim>& info) { return info.param.name; }
void PrintTo(const JbigClaim& c, std::ostream* os) { *os << c.name; }

class JbigHeader : public testing::TestWithParam<JbigClaim> {
 protected:
  qvtest::HeadlessPlatform platform_;
};

// Exits 0 when the file is refused and nothing is printed, 1 when decoded,
// 2 when something is printed.
[[noreturn]] void DecodeAndExit(const Bytes& bytes) {
  const Decoding got = DecodeWithViewer(bytes);
  std::exit(got.said != "" ? 2 : got.ok ? 1 : 0);
}

TEST_P(JbigHeader, ClaimingFarMoreThanItsStripIsRefusedWithoutEndingTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const JbigClaim& c = GetParam();
  const Bytes bytes = JbigWithClaim(c);
  ASSERT_FALSE(bytes.empty()) << c.name << ": the test's writer failed";
  if (c.refused) EXPECT_EXIT(DecodeAndExit(bytes), testing::ExitedWithCode(0), "") << c.name;
  else EXPECT_TRUE(qvtest::AsSdlImageDid(c.name, DecodeWithSdlImage(bytes), DecodeWithViewer(bytes)));
}

std::vector<JbigClaim> JbigClaims() {
  std::vector<JbigClaim> out;
  const struct {
    const char* name;
    std::uint32_t width, height;
    std::uint8_t planes;
    bool refused;
  } claims[] = {
      // Bitmaps of 512 MB to 2 EB, and of 2 to 32 MB, for a strip of one pixel.
      {"64Ki", 1u << 16, 1u << 16, 1, true},
      {"1Mi", 1u << 20, 1u << 20, 1, true},
      {"Most", 0xFFFFFFFFu, 0xFFFFFFFFu, 1, true},
      {"Wide16Mi", 1u << 24, 1, 1, true},
      {"Tall16Mi", 1, 1u << 24, 1, true},
      {"8Ki", 8192, 8192, 1, true},
      {"ManyPlanes", 256, 256, 255, true},
      // A little more than the strip: its strip fails, as it did.
      {"TwoRows", 1, 2, 1, false},
      {"Wider", 528, 1, 1, false},
      {"TwoPlanes", 1, 1, 2, false},
  };
  for (const auto& k : claims)
    for (std::uint16_t fill : {FILLORDER_MSB2LSB, FILLORDER_LSB2MSB})
      out.push_back({std::string(k.name) + (fill == FILLORDER_MSB2LSB ? "" : "LeastSignificantBitFirst"), fill, k.width,
                     k.height, k.planes, k.refused});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Claims, JbigHeader, testing::ValuesIn(JbigClaims()), JbigClaimName);

// The same file with its header as libtiff wrote it decodes, in either fill
// order (the check reads the header the right way round).
TEST(JbigHeaderAsWritten, Decodes) {
  qvtest::HeadlessPlatform platform;
  for (std::uint16_t fill : {FILLORDER_MSB2LSB, FILLORDER_LSB2MSB}) {
    const Bytes bytes = JbigWithClaim({"AsWritten", fill, 1, 1});
    ASSERT_FALSE(bytes.empty());
    EXPECT_TRUE(qvtest::AsSdlImageDid("fill order " + std::to_string(fill), DecodeWithSdlImage(bytes),
                                      DecodeWithViewer(bytes)));
    EXPECT_TRUE(DecodeWithViewer(bytes).ok) << "fill order " << fill;
  }
}

// ---------------------------------------------------------------------------
// Strips and tiles that each cost far more than their pixels: JPEG chunks,
// each a JPEG decoder started and its headers and scans read, by the
// thousand for a small picture, and chunks that all read the same megabyte
// of the file. Refused quietly; ordinary JPEG layouts keep decoding with
// SDL_image's pixels.

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void JpegFail(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegErrors*>(c->err)->jump, 1); }

// Nothing with a destructor lives in this frame: an error leaves it by a jump.
bool CompressGrey(jpeg_compress_struct& c, JpegErrors& errors, int w, int h, bool progressive, unsigned char** buffer,
                  unsigned long* size) {
  if (setjmp(errors.jump)) return false;
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, buffer, size);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(w));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      row[static_cast<std::size_t>(x)] = static_cast<JSAMPLE>(Sample(x, y, 0, w, h, 255, 9, false));
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  return true;
}

// A whole grey JPEG stream of w x h: baseline for scans 0, else progressive,
// its first AC scan repeated until it has that many scans.
Bytes GreyJpeg(int w, int h, int scans) {
  jpeg_compress_struct c{};
  JpegErrors errors{};
  c.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JpegFail;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  Bytes b;
  if (CompressGrey(c, errors, w, h, scans > 0, &buffer, &size)) b.assign(buffer, buffer + size);
  jpeg_destroy_compress(&c);
  std::free(buffer);
  if (scans == 0) return b;
  std::vector<std::size_t> sos;
  for (std::size_t i = 2; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xDA) sos.push_back(i);
  if (sos.size() < 3 || static_cast<std::size_t>(scans) < sos.size()) return {};
  const Bytes band(b.begin() + static_cast<std::ptrdiff_t>(sos[1]), b.begin() + static_cast<std::ptrdiff_t>(sos[2]));
  Bytes out(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(sos[2]));
  for (std::size_t i = sos.size(); i < static_cast<std::size_t>(scans); ++i)
    out.insert(out.end(), band.begin(), band.end());
  out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(sos[2]), b.end());
  return out;
}

// A grey w x h picture in `side` x `side` tiles (or, for side 0, strips of
// `rows`), each its own copy of the same JPEG stream (libtiff's writer makes
// JPEG strips of 8 rows at least).
Bytes JpegChunks(std::uint32_t w, std::uint32_t h, std::uint32_t side, std::uint32_t rows, const Bytes& jpeg) {
  RawTiff t;
  const std::uint32_t n = side ? ((w + side - 1) / side) * ((h + side - 1) / side) : (h + rows - 1) / rows;
  std::vector<std::uint32_t> offsets;
  for (std::uint32_t i = 0; i < n; ++i) offsets.push_back(t.Add(jpeg));
  t.Long(qvtest::kImageWidth, {w}).Long(qvtest::kImageLength, {h});
  t.Short(qvtest::kBitsPerSample, {8}).Short(qvtest::kCompression, {COMPRESSION_JPEG});
  t.Short(qvtest::kPhotometric, {PHOTOMETRIC_MINISBLACK}).Short(qvtest::kSamplesPerPixel, {1});
  const std::vector<std::uint32_t> counts(n, static_cast<std::uint32_t>(jpeg.size()));
  if (side) {
    t.Long(qvtest::kTileWidth, {side}).Long(qvtest::kTileLength, {side});
    t.Long(qvtest::kTileOffsets, offsets).Long(qvtest::kTileByteCounts, counts);
  } else {
    t.Long(qvtest::kRowsPerStrip, {rows});
    t.Long(qvtest::kStripOffsets, offsets).Long(qvtest::kStripByteCounts, counts);
  }
  return t.Done();
}

// A grey 16 x h picture, a Deflate strip a row, every strip read from the
// same place: `count` bytes (0: just the row's zlib stream), which begin with
// the row's zlib stream.
Bytes StripsReadingTheSameBytes(std::uint32_t h, std::uint32_t count) {
  const Bytes row(16, 0x5A);
  Bytes data = DeflatedStrip(row, false);
  if (data.size() < count) data.resize(count, 0);
  if (count == 0) count = static_cast<std::uint32_t>(data.size());
  RawTiff t;
  const std::uint32_t at = t.Add(data);
  t.Long(qvtest::kImageWidth, {16}).Long(qvtest::kImageLength, {h});
  t.Short(qvtest::kBitsPerSample, {8}).Short(qvtest::kCompression, {COMPRESSION_ADOBE_DEFLATE});
  t.Short(qvtest::kPhotometric, {PHOTOMETRIC_MINISBLACK}).Short(qvtest::kSamplesPerPixel, {1});
  t.Long(qvtest::kRowsPerStrip, {1});
  t.Long(qvtest::kStripOffsets, std::vector<std::uint32_t>(h, at));
  t.Long(qvtest::kStripByteCounts, std::vector<std::uint32_t>(h, count));
  return t.Done();
}

struct CostCase {
  std::string name;
  std::function<Bytes()> make;
  bool decodes;
};

std::string CostCaseName(const testing::TestParamInfo<CostCase>& info) { return info.param.name; }
void PrintTo(const CostCase& c, std::ostream* os) { *os << c.name; }

class TiffChunkCost : public testing::TestWithParam<CostCase> {
 protected:
  qvtest::HeadlessPlatform platform_;
};

TEST_P(TiffChunkCost, RefusedWhereTheChunksCostFarMoreThanThePicture) {
  const CostCase& c = GetParam();
  const Bytes bytes = c.make();
  ASSERT_FALSE(bytes.empty()) << c.name << ": the test's writer failed";
  const Decoding got = DecodeWithViewer(bytes);
  if (c.decodes) {
    ASSERT_TRUE(got.ok) << c.name << ": not decoded";
    EXPECT_TRUE(qvtest::AsSdlImageDid(c.name, DecodeWithSdlImage(bytes), got));
  } else {
    EXPECT_FALSE(got.ok) << c.name << ": decoded to " << got.width << "x" << got.height;
    EXPECT_TRUE(got.pixels.empty() && got.width == 0 && got.height == 0) << c.name;
    EXPECT_EQ(got.said, "") << c.name;
  }
}

TiffSpec GreyJpegStrips(std::uint32_t w, std::uint32_t h, std::uint32_t rows) {
  return Strips(Sized(Jpeg(PHOTOMETRIC_MINISBLACK, 1, 80), w, h), rows);
}

std::vector<CostCase> CostCases() {
  return {
      // 65,536 baseline JPEG strips of one row for a picture of a million
      // pixels; 16 x 16 tiles of a JPEG of 99 scans, 4096 of them.
      {"BaselineJpegAStripARow", [] { return JpegChunks(16, 65536, 0, 1, GreyJpeg(16, 1, 0)); }, false},
      {"ProgressiveJpegTilesOf99Scans", [] { return JpegChunks(1024, 1024, 16, 0, GreyJpeg(16, 16, 99)); }, false},
      // 4096 strips each reading the same megabyte.
      {"StripsReadingTheSameMegabyte", [] { return StripsReadingTheSameBytes(4096, 1u << 20); }, false},
      // Ordinary layouts of the same pictures.
      {"BaselineJpegStripsOf8Rows", [] { return WriteTiff(GreyJpegStrips(16, 65536, 8)); }, true},
      {"BaselineJpegStripsOf64Rows", [] { return WriteTiff(GreyJpegStrips(16, 65536, 64)); }, true},
      {"BaselineJpegOneStrip", [] { return WriteTiff(GreyJpegStrips(1024, 1024, 1024)); }, true},
      {"BaselineJpegTilesOf16", [] { return JpegChunks(1024, 1024, 16, 0, GreyJpeg(16, 16, 0)); }, true},
      {"ProgressiveJpegTilesOf16", [] { return JpegChunks(1024, 1024, 16, 0, GreyJpeg(16, 16, 6)); }, true},
      {"BaselineJpegTilesOf256",
       [] { return WriteTiff(Tiled(Sized(Jpeg(PHOTOMETRIC_YCBCR, 3, 81), 1000, 700), 256, 256)); }, true},
      {"BaselineJpegTileOf256OverASmallPicture",
       [] { return WriteTiff(Tiled(Sized(Jpeg(PHOTOMETRIC_YCBCR, 3, 82), 40, 30), 256, 256)); }, true},
      // Strips that share their bytes, reading them no more than a few times over.
      {"StripsSharingTheirBytes", [] { return StripsReadingTheSameBytes(4096, 0); }, true},
  };
}

INSTANTIATE_TEST_SUITE_P(Files, TiffChunkCost, testing::ValuesIn(CostCases()), CostCaseName);

// ---------------------------------------------------------------------------
// A decoding asked to stop before its pixels are decoded fails quietly and
// holds nothing; one never asked gives the picture.

TEST(TiffStop, AStopAskedBeforeThePixelsEndsTheDecoding) {
  qvtest::HeadlessPlatform platform;
  const Bytes bytes = WriteTiff(Compressed(WithAlpha(Rgb(8, 60), kUnassoc), COMPRESSION_LZW));
  ASSERT_FALSE(bytes.empty());
  int asks = 0;
  const Decoding whole = DecodeWithViewer(bytes, platform::DecodeStop([&] {
                                            ++asks;
                                            return false;
                                          }));
  ASSERT_TRUE(whole.ok);
  EXPECT_TRUE(SamePicture("never stopped", DecodeWithViewer(bytes), whole));
  ASSERT_GE(asks, 1);
  int asked = 0;
  const Decoding stopped = DecodeWithViewer(bytes, platform::DecodeStop([&] { return ++asked >= 1; }));
  EXPECT_FALSE(stopped.ok);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(stopped.said, "");
  EXPECT_TRUE(stopped.pixels.empty() && stopped.width == 0 && stopped.height == 0);
}

}  // namespace
