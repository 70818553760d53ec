// Decoded pixels of PNG and JPEG files of every kind a scenario may hold,
// against SDL_image's decoding of the same bytes (loaded from memory, then
// converted to ARGB8888, which turns a colour key into alpha 0). Scenarios and
// tests rely on these exact values, so a change of decoder must give the same
// pixels, size and alpha flag. Damaged files fail, or give what SDL_image
// gives where it makes a picture of them, and the decoder says nothing on the
// standard error.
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
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <png.h>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include "platform/ImageHeader.h"
#include "platform/Internal.h"
#include "support/HeadlessPlatform.h"
#include "support/PictureReference.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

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

// Channel c of pixel (x, y) in 0..maxv: each channel runs along its own
// direction, with noise of about an eighth of the range.
unsigned Sample(int x, int y, int c, int w, int h, unsigned maxv, std::uint32_t seed) {
  double t;
  switch (c % 4) {
    case 0: t = (x + 0.5) / w; break;
    case 1: t = (y + 0.5) / h; break;
    case 2: t = (x + y + 1.0) / (w + h); break;
    default: t = (w - x + y + 0.5) / (w + h); break;
  }
  long long amp = maxv >= 8 ? maxv / 8 : 1;
  long long v = static_cast<long long>(t * maxv + 0.5) +
                static_cast<long long>(Hash(x, y, c, seed) % static_cast<std::uint32_t>(2 * amp + 1)) - amp;
  return static_cast<unsigned>(v < 0 ? 0 : v > static_cast<long long>(maxv) ? maxv : v);
}

// ---------------------------------------------------------------------------
// PNG files written with libpng.

// One ancillary chunk written ahead of the image data, as it stands.
struct RawChunk {
  std::string type;
  Bytes data;
};

struct PngSpec {
  int width = 61, height = 45;
  int colorType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  bool interlaced = false;
  int paletteSize = 0;          // palette images: entries, of varied colours
  int indexSpan = 0;            // palette images: indices run over this many values (0: the entries)
  Bytes paletteAlpha;           // palette images: the tRNS entries (none: no tRNS)
  int sameColourAs = -1;        // palette entry 0 gets this entry's colour
  bool keyed = false;           // gray and RGB images: a tRNS colour key
  unsigned key[3] = {0, 0, 0};  // gray value in [0], or red, green, blue
  std::vector<RawChunk> chunks;
  std::vector<RawChunk> beforePalette;  // ancillary chunks written ahead of PLTE, where gAMA and sBIT belong
  std::uint32_t seed = 1;
};

int Channels(int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;  // gray, palette
  }
}

// The samples of pixel (x, y): palette indices cover every entry, and keyed
// images hold the key itself, near misses of it, and (16-bit) values whose
// high bytes are the key's low bytes.
void PixelSamples(const PngSpec& s, int x, int y, unsigned* out) {
  const int n = Channels(s.colorType);
  const unsigned maxv = (1u << s.bitDepth) - 1;
  if (s.colorType == PNG_COLOR_TYPE_PALETTE) {
    // A ramp through the entries (or the index span) in raster order, so
    // that each is used.
    auto span = static_cast<unsigned long long>(s.indexSpan > 0 ? s.indexSpan : s.paletteSize);
    auto g = (static_cast<unsigned long long>(y) * s.width + x) * span /
             (static_cast<unsigned long long>(s.width) * s.height);
    out[0] = static_cast<unsigned>((g + Hash(x, y, 0, s.seed) % 5) % span);
    return;
  }
  for (int c = 0; c < n; ++c) out[c] = Sample(x, y, c, s.width, s.height, maxv, s.seed);
  if (s.colorType == PNG_COLOR_TYPE_GRAY_ALPHA || s.colorType == PNG_COLOR_TYPE_RGB_ALPHA) {
    std::uint32_t pick = Hash(x, y, 9, s.seed) % 11;  // wholly clear and wholly opaque pixels too
    if (pick == 0) out[n - 1] = 0;
    if (pick == 1) out[n - 1] = maxv;
  }
  if (s.keyed) {
    const int colours = s.colorType == PNG_COLOR_TYPE_GRAY ? 1 : 3;
    std::uint32_t pick = Hash(x, y, 10, s.seed) % 6;
    if (pick == 0) {
      for (int c = 0; c < colours; ++c) out[c] = s.key[c];
    } else if (pick == 1) {
      for (int c = 0; c < colours; ++c) out[c] = s.key[c];
      int c = static_cast<int>(Hash(x, y, 11, s.seed) % colours);
      out[c] = s.key[c] == maxv ? maxv - 1 : s.key[c] + 1;
    } else if (pick == 2 && s.bitDepth == 16) {
      for (int c = 0; c < colours; ++c) out[c] = (s.key[c] & 0xFF) << 8 | (out[c] & 0xFF);
    }
  }
}

std::vector<Bytes> PackRows(const PngSpec& s) {
  const int n = Channels(s.colorType);
  const std::size_t rowBytes = (static_cast<std::size_t>(s.width) * n * s.bitDepth + 7) / 8;
  std::vector<Bytes> rows(s.height, Bytes(rowBytes, 0));
  for (int y = 0; y < s.height; ++y) {
    std::size_t bit = 0;
    for (int x = 0; x < s.width; ++x) {
      unsigned v[4];
      PixelSamples(s, x, y, v);
      for (int c = 0; c < n; ++c) {
        if (s.bitDepth == 16) {
          rows[y][bit / 8] = static_cast<std::uint8_t>(v[c] >> 8);
          rows[y][bit / 8 + 1] = static_cast<std::uint8_t>(v[c]);
        } else {
          // Samples of fewer than 8 bits fill each byte from its top bit.
          rows[y][bit / 8] |= static_cast<std::uint8_t>(v[c] << (8 - s.bitDepth - bit % 8));
        }
        bit += s.bitDepth;
      }
    }
  }
  return rows;
}

std::vector<png_color> MakePalette(const PngSpec& s) {
  std::vector<png_color> palette(s.paletteSize);
  for (int i = 0; i < s.paletteSize; ++i) {
    palette[i].red = static_cast<png_byte>(Hash(i, 0, 0, s.seed));
    palette[i].green = static_cast<png_byte>(Hash(i, 0, 1, s.seed));
    palette[i].blue = static_cast<png_byte>(Hash(i, 0, 2, s.seed));
  }
  if (s.sameColourAs > 0) palette[0] = palette[s.sameColourAs];
  return palette;
}

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
void NoFlush(png_structp) {}

// The libpng part of WritePng, with nothing to destroy on its error jump.
bool WritePngWithLibpng(const PngSpec& s, const std::vector<png_color>& palette, png_bytepp rows, Bytes* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendBytes, NoFlush);
  // Indices past the palette's end are written as they are, as other
  // programs write them.
  png_set_check_for_invalid_index(png, 0);
  png_set_IHDR(png, info, s.width, s.height, s.bitDepth, s.colorType,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (s.colorType == PNG_COLOR_TYPE_PALETTE) {
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!s.paletteAlpha.empty())
      png_set_tRNS(png, info, s.paletteAlpha.data(), static_cast<int>(s.paletteAlpha.size()), nullptr);
  }
  if (s.keyed) {
    png_color_16 key{};
    if (s.colorType == PNG_COLOR_TYPE_GRAY) {
      key.gray = static_cast<png_uint_16>(s.key[0]);
    } else {
      key.red = static_cast<png_uint_16>(s.key[0]);
      key.green = static_cast<png_uint_16>(s.key[1]);
      key.blue = static_cast<png_uint_16>(s.key[2]);
    }
    png_set_tRNS(png, info, nullptr, 0, &key);
  }
  png_write_info_before_PLTE(png, info);
  for (const RawChunk& c : s.beforePalette)
    png_write_chunk(png, reinterpret_cast<png_const_bytep>(c.type.c_str()), c.data.data(), c.data.size());
  png_write_info(png, info);
  for (const RawChunk& c : s.chunks)
    png_write_chunk(png, reinterpret_cast<png_const_bytep>(c.type.c_str()), c.data.data(), c.data.size());
  png_write_image(png, rows);  // interlaces by itself
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

Bytes WritePng(const PngSpec& s) {
  std::vector<Bytes> rows = PackRows(s);
  std::vector<png_bytep> pointers;
  for (Bytes& r : rows) pointers.push_back(r.data());
  std::vector<png_color> palette = MakePalette(s);
  Bytes out;
  if (!WritePngWithLibpng(s, palette, pointers.data(), &out)) return {};
  return out;
}

void Be32(Bytes& b, std::uint32_t v) {
  for (int k = 3; k >= 0; --k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

// A well-formed ICC profile for RGB images: the header, with the illuminant
// given, a media white point and a copyright text of noise, so that the
// profile is of a common size once compressed (libpng calls a compressed
// profile of a few dozen bytes too short). libpng takes it quietly when the
// illuminant is D50.
Bytes IccProfile(std::uint32_t illuminantX, std::uint32_t illuminantY, std::uint32_t illuminantZ) {
  constexpr std::uint32_t kTextLength = 400;
  Bytes p;
  Be32(p, 132 + 2 * 12 + 20 + 8 + kTextLength);
  Be32(p, 0);
  Be32(p, 0x02100000);
  for (const char* tag : {"mntr", "RGB ", "XYZ "}) p.insert(p.end(), tag, tag + 4);
  p.resize(36, 0);
  p.insert(p.end(), {'a', 'c', 's', 'p'});
  p.resize(64, 0);
  Be32(p, 0);  // perceptual
  Be32(p, illuminantX);
  Be32(p, illuminantY);
  Be32(p, illuminantZ);
  p.resize(128, 0);
  Be32(p, 2);  // tags
  p.insert(p.end(), {'w', 't', 'p', 't'});
  Be32(p, 156);
  Be32(p, 20);
  p.insert(p.end(), {'c', 'p', 'r', 't'});
  Be32(p, 176);
  Be32(p, 8 + kTextLength);
  p.insert(p.end(), {'X', 'Y', 'Z', ' ', 0, 0, 0, 0});
  Be32(p, illuminantX);
  Be32(p, illuminantY);
  Be32(p, illuminantZ);
  p.insert(p.end(), {'t', 'e', 'x', 't', 0, 0, 0, 0});
  for (std::uint32_t k = 0; k + 1 < kTextLength; ++k)
    p.push_back(static_cast<std::uint8_t>(' ' + Hash(k, 1, 2, 3) % 95));
  p.push_back(0);
  return p;
}

RawChunk IccpChunk(const Bytes& profile) {
  RawChunk c{"iCCP", {}};
  const char name[] = "Display";
  c.data.assign(name, name + sizeof name);  // the name and its terminating zero
  c.data.push_back(0);                      // deflate
  uLongf size = compressBound(profile.size());
  Bytes z(size);
  compress(z.data(), &size, profile.data(), profile.size());
  c.data.insert(c.data.end(), z.begin(), z.begin() + size);
  return c;
}

RawChunk GammaChunk(std::uint32_t gamma) {
  RawChunk c{"gAMA", {}};
  Be32(c.data, gamma);
  return c;
}

// ---------------------------------------------------------------------------
// JPEG files written with libjpeg.

struct JpegSpec {
  int width = 64, height = 48;
  J_COLOR_SPACE input = JCS_RGB;       // JCS_RGB, JCS_GRAYSCALE or JCS_CMYK
  J_COLOR_SPACE stored = JCS_UNKNOWN;  // the file's colour space when not the default one
  int lumaH = 1, lumaV = 1;            // sampling of the first component; the others 1 x 1
  int quality = 85;
  bool progressive = false;
  bool arithmetic = false;
  unsigned restartInterval = 0;  // in MCUs
  int restartInRows = 0;         // in MCU rows
  std::uint32_t seed = 1;
  // Sample c of pixel (x, y), 0..255, in place of the noisy gradient.
  std::function<unsigned(int, int, int)> sample;
};

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};
void JumpOnJpegError(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }
void NoJpegMessage(j_common_ptr) {}

// The libjpeg part of WriteJpeg, with nothing to destroy on its error jump
// but the compressor and its buffer.
bool WriteJpegWithLibjpeg(const JpegSpec& s, JSAMPARRAY rows, unsigned char** buffer, unsigned long* size) {
  jpeg_compress_struct c;
  JpegError err;
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JumpOnJpegError;
  err.mgr.output_message = NoJpegMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    return false;
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, buffer, size);
  c.image_width = static_cast<JDIMENSION>(s.width);
  c.image_height = static_cast<JDIMENSION>(s.height);
  c.input_components = s.input == JCS_GRAYSCALE ? 1 : s.input == JCS_CMYK ? 4 : 3;
  c.in_color_space = s.input;
  jpeg_set_defaults(&c);
  if (s.stored != JCS_UNKNOWN) jpeg_set_colorspace(&c, s.stored);
  jpeg_set_quality(&c, s.quality, TRUE);
  for (int k = 0; k < c.num_components; ++k) {
    c.comp_info[k].h_samp_factor = k == 0 ? s.lumaH : 1;
    c.comp_info[k].v_samp_factor = k == 0 ? s.lumaV : 1;
  }
  if (s.progressive) jpeg_simple_progression(&c);
  c.arith_code = s.arithmetic ? TRUE : FALSE;
  c.restart_interval = s.restartInterval;
  c.restart_in_rows = s.restartInRows;
  jpeg_start_compress(&c, TRUE);
  jpeg_write_scanlines(&c, rows, static_cast<JDIMENSION>(s.height));
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return true;
}

Bytes WriteJpeg(const JpegSpec& s) {
  const int n = s.input == JCS_GRAYSCALE ? 1 : s.input == JCS_CMYK ? 4 : 3;
  std::vector<Bytes> rows(s.height, Bytes(static_cast<std::size_t>(s.width) * n));
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      for (int c = 0; c < n; ++c)
        rows[y][static_cast<std::size_t>(x) * n + c] =
            static_cast<std::uint8_t>(s.sample ? s.sample(x, y, c) : Sample(x, y, c, s.width, s.height, 255, s.seed));
  std::vector<JSAMPROW> pointers;
  for (Bytes& r : rows) pointers.push_back(r.data());
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  Bytes out;
  if (WriteJpegWithLibjpeg(s, pointers.data(), &buffer, &size)) out.assign(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// ---------------------------------------------------------------------------
// The reference: the decoding the viewer has always done.

using qvtest::Decoding;
using qvtest::DecodeWithSdlImage;
using qvtest::DecodeWithViewer;
using qvtest::Hex;
using qvtest::SamePicture;

struct FileCase {
  std::string name;
  std::function<Bytes()> make;
  // The picture where SDL_image's was wrong and the viewer's is mended; else
  // SDL_image's picture is the one expected.
  std::function<Decoding(const Bytes&)> mended;
};

std::string CaseName(const testing::TestParamInfo<FileCase>& info) { return info.param.name; }
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class ImageDecodeParity : public testing::TestWithParam<FileCase> {
 protected:
  qvtest::HeadlessPlatform platform_;
};

TEST_P(ImageDecodeParity, GivesSdlImagesPixelsAndPrintsNothing) {
  const FileCase& c = GetParam();
  Bytes bytes = c.make();
  ASSERT_FALSE(bytes.empty()) << c.name << ": the test's writer failed";
  Decoding want = c.mended ? c.mended(bytes) : DecodeWithSdlImage(bytes);
  ASSERT_TRUE(want.ok) << c.name << ": no reference decoding of the file: " << want.said;
  Decoding got = DecodeWithViewer(bytes);
  ASSERT_TRUE(got.ok) << c.name << ": not decoded";
  EXPECT_TRUE(SamePicture(c.name, want, got));
  EXPECT_EQ(got.said, "") << c.name << ": the decoder printed on the standard error";
}

// ---------------------------------------------------------------------------
// The PNG files.

PngSpec Png(int colorType, int bitDepth, std::uint32_t seed) {
  PngSpec s;
  s.colorType = colorType;
  s.bitDepth = bitDepth;
  s.seed = seed;
  return s;
}

PngSpec Palette(int bitDepth, int entries, Bytes alpha, std::uint32_t seed) {
  PngSpec s = Png(PNG_COLOR_TYPE_PALETTE, bitDepth, seed);
  s.paletteSize = entries;
  s.paletteAlpha = std::move(alpha);
  return s;
}

PngSpec Keyed(PngSpec s, unsigned a, unsigned b = 0, unsigned c = 0) {
  s.keyed = true;
  s.key[0] = a;
  s.key[1] = b;
  s.key[2] = c;
  return s;
}

PngSpec Sized(PngSpec s, int w, int h) {
  s.width = w;
  s.height = h;
  return s;
}

PngSpec Interlaced(PngSpec s) {
  s.interlaced = true;
  return s;
}

PngSpec WithChunks(PngSpec s, std::vector<RawChunk> chunks) {
  s.chunks = std::move(chunks);
  return s;
}

// Indices over every value of the bit depth, most of them past a short
// palette's end.
PngSpec PastEnd(PngSpec s) {
  s.indexSpan = 1 << s.bitDepth;
  return s;
}

// A tRNS chunk written as it stands, also where libpng would write none: of
// no entries, or of more entries than the palette has.
PngSpec WithRawTrns(PngSpec s, Bytes alpha) {
  s.chunks.push_back({"tRNS", std::move(alpha)});
  return s;
}

// A palette's tRNS: every entry opaque but the given ones.
Bytes Alphas(int count, std::initializer_list<std::pair<int, int>> set) {
  Bytes a(count, 255);
  for (auto [entry, alpha] : set) a[entry] = static_cast<std::uint8_t>(alpha);
  return a;
}

FileCase P(std::string name, PngSpec s) {
  return {std::move(name), [s] { return WritePng(s); }, nullptr};
}

// The picture a keyed gray or colour file stands for, from the samples it was
// written with: each sample cut to 8 bits (16-bit ones keep their high byte,
// smaller ones are scaled), clear where the samples at their full depth are
// the key, and opaque elsewhere.
Decoding KeyedAsWritten(const PngSpec& s) {
  Decoding d;
  d.ok = true;
  d.width = s.width;
  d.height = s.height;
  const unsigned maxv = (1u << s.bitDepth) - 1;
  auto eight = [&](unsigned v) { return s.bitDepth == 16 ? v >> 8 : v * 255 / maxv; };
  const bool gray = s.colorType == PNG_COLOR_TYPE_GRAY;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      unsigned v[4] = {0, 0, 0, 0};
      PixelSamples(s, x, y, v);
      if (gray) v[1] = v[2] = v[0];
      const bool key = v[0] == s.key[0] && (gray || (v[1] == s.key[1] && v[2] == s.key[2]));
      d.pixels.push_back((key ? 0u : 0xFF000000u) | eight(v[0]) << 16 | eight(v[1]) << 8 | eight(v[2]));
      d.hasAlpha = d.hasAlpha || key;
    }
  return d;
}

// A keyed file whose SDL_image picture was wrong (see the cases).
FileCase KeyedP(std::string name, PngSpec s) {
  return {std::move(name), [s] { return WritePng(s); }, [s](const Bytes&) { return KeyedAsWritten(s); }};
}

constexpr int kGray = PNG_COLOR_TYPE_GRAY, kGrayAlpha = PNG_COLOR_TYPE_GRAY_ALPHA, kRgb = PNG_COLOR_TYPE_RGB,
              kRgba = PNG_COLOR_TYPE_RGB_ALPHA;

// The sRGB gamma, 1/2.2 in units of 1/100000.
constexpr std::uint32_t kSrgbGamma = 45455;
constexpr std::uint32_t kD50[3] = {0x0000F6D6, 0x00010000, 0x0000D32D};

std::vector<FileCase> PngCases() {
  return {
      // Palettes of every depth, without transparency.
      P("Palette1", Palette(1, 2, {}, 11)),
      P("Palette2", Palette(2, 4, {}, 12)),
      P("Palette4", Palette(4, 16, {}, 13)),
      P("Palette8", Palette(8, 256, {}, 14)),
      P("Palette8Of20Entries", Palette(8, 20, {}, 15)),
      // One wholly transparent entry: a colour key on the palette index.
      P("Palette1OneClearEntry", Palette(1, 2, Alphas(2, {{1, 0}}), 16)),
      P("Palette2OneClearEntry", Palette(2, 4, Alphas(4, {{2, 0}}), 17)),
      P("Palette4OneClearEntry", Palette(4, 16, Alphas(16, {{0, 0}}), 18)),
      P("Palette8OneClearEntry", Palette(8, 256, Alphas(256, {{5, 0}}), 19)),
      [] {
        // The clear entry has the colour of an opaque one: only the index
        // makes a pixel clear.
        PngSpec s = Palette(4, 16, Alphas(16, {{0, 0}}), 20);
        s.sameColourAs = 9;
        return P("Palette4ClearEntrySharesAColour", s);
      }(),
      // Several clear entries, and partial alpha.
      P("Palette8TwoClearEntries", Palette(8, 64, Alphas(64, {{3, 0}, {40, 0}}), 21)),
      P("Palette8PartialAlpha", Palette(8, 64, Alphas(64, {{1, 128}, {2, 1}, {3, 254}, {7, 0}}), 22)),
      P("Palette2PartialAlpha", Palette(2, 4, Alphas(4, {{0, 77}, {3, 200}}), 23)),
      P("Palette8TrnsAllOpaque", Palette(8, 32, Alphas(32, {}), 24)),
      // A tRNS shorter than the palette: the entries past it are opaque.
      P("Palette4ShortTrnsOneClear", Palette(4, 16, Alphas(3, {{2, 0}}), 25)),
      P("Palette8ShortTrnsPartial", Palette(8, 200, Alphas(5, {{0, 0}, {4, 90}}), 26)),
      // Indices past the palette's end, as files written by other programs
      // hold. SDL_image kept a palette image indexed unless its tRNS made
      // more than one entry clear or any entry partly so: an index past the
      // end of an indexed picture is clear black, that of an expanded one
      // opaque black.
      P("Palette1Of1EntryPastEnd", PastEnd(Palette(1, 1, {}, 111))),
      P("Palette2Of3EntriesPastEnd", PastEnd(Palette(2, 3, {}, 112))),
      P("Palette4Of10EntriesPastEnd", PastEnd(Palette(4, 10, {}, 113))),
      P("Palette8Of100EntriesPastEnd", PastEnd(Palette(8, 100, {}, 114))),
      P("Palette8Of1EntryPastEnd", PastEnd(Palette(8, 1, {}, 115))),
      P("Palette4PastEndTrnsAllOpaque", PastEnd(Palette(4, 10, Alphas(10, {}), 116))),
      P("Palette4PastEndShortTrnsAllOpaque", PastEnd(Palette(4, 10, Alphas(4, {}), 117))),
      P("Palette4PastEndOneClearEntry", PastEnd(Palette(4, 10, Alphas(10, {{3, 0}}), 118))),
      P("Palette4PastEndShortTrnsOneClear", PastEnd(Palette(4, 10, Alphas(5, {{4, 0}}), 119))),
      P("Palette4PastEndTwoClearEntries", PastEnd(Palette(4, 10, Alphas(10, {{2, 0}, {7, 0}}), 120))),
      P("Palette4PastEndOneClearOnePartial", PastEnd(Palette(4, 10, Alphas(10, {{2, 0}, {5, 128}}), 121))),
      P("Palette8PastEndPartialAlpha", PastEnd(Palette(8, 100, Alphas(50, {{1, 128}, {2, 1}, {3, 254}}), 122))),
      // tRNS chunks libpng does not take, whatever they hold.
      P("Palette4PastEndTrnsLongerThanPalette",
        WithRawTrns(PastEnd(Palette(4, 10, {}, 123)), Alphas(12, {{1, 0}, {4, 77}}))),
      P("Palette8PastEndTrnsLongerThanPalette", WithRawTrns(PastEnd(Palette(8, 100, {}, 124)), Alphas(150, {{6, 0}}))),
      P("Palette4PastEndEmptyTrns", WithRawTrns(PastEnd(Palette(4, 10, {}, 125)), {})),
      // Adam7 passes each combined into the rows before the indices turn
      // into colours, the small sizes leaving passes empty.
      P("InterlacedPalette1Of1EntryPastEnd", Interlaced(PastEnd(Palette(1, 1, {}, 126)))),
      P("InterlacedPalette2Of3EntriesPastEndOneClear", Interlaced(PastEnd(Palette(2, 3, Alphas(3, {{1, 0}}), 127)))),
      P("InterlacedPalette4Of10EntriesPastEnd", Interlaced(PastEnd(Palette(4, 10, {}, 128)))),
      P("InterlacedPalette8PastEndTwoClearEntries",
        Interlaced(PastEnd(Palette(8, 100, Alphas(100, {{0, 0}, {50, 0}}), 129)))),
      P("InterlacedPalette8PastEndTrnsLongerThanPalette",
        Interlaced(WithRawTrns(PastEnd(Palette(8, 100, {}, 130)), Alphas(101, {{0, 0}})))),
      P("InterlacedPalette4PastEndOf3x7", Interlaced(Sized(PastEnd(Palette(4, 6, {}, 131)), 3, 7))),
      P("InterlacedPalette2PastEndOf257x3", Interlaced(Sized(PastEnd(Palette(2, 2, Alphas(2, {{0, 0}}), 132)), 257, 3))),
      P("Palette1PastEndOf9x5", Sized(PastEnd(Palette(1, 1, {}, 133)), 9, 5)),
      [] {
        // A strong gamma and fewer significant bits than stored: neither
        // changes a colour.
        PngSpec s = PastEnd(Palette(4, 10, Alphas(10, {{3, 0}}), 134));
        s.beforePalette = {GammaChunk(20000), {"sBIT", {3, 4, 5}}};
        return P("Palette4PastEndWithGammaAndSignificantBits", s);
      }(),
      // Gray of every depth, without and with a colour key. SDL_image read a
      // keyed gray image as pairs of gray and alpha bytes taken for RGB565
      // pixels, all opaque: the viewer gives the picture the file stands for.
      P("Gray1", Png(kGray, 1, 31)),
      P("Gray2", Png(kGray, 2, 32)),
      P("Gray4", Png(kGray, 4, 33)),
      P("Gray8", Png(kGray, 8, 34)),
      P("Gray16", Png(kGray, 16, 35)),
      KeyedP("Gray1Keyed", Keyed(Png(kGray, 1, 36), 1)),
      KeyedP("Gray2Keyed", Keyed(Png(kGray, 2, 37), 2)),
      KeyedP("Gray4Keyed", Keyed(Png(kGray, 4, 38), 5)),
      KeyedP("Gray8Keyed", Keyed(Png(kGray, 8, 39), 100)),
      KeyedP("Gray16Keyed", Keyed(Png(kGray, 16, 40), 0x3456)),
      P("GrayAlpha8", Png(kGrayAlpha, 8, 41)),
      P("GrayAlpha16", Png(kGrayAlpha, 16, 42)),
      // Colour, without and with a colour key, and with alpha. SDL_image
      // matched a 16-bit key's low bytes against the pixels' high bytes (the
      // true key stayed opaque, pixels whose high bytes are the key's low
      // bytes turned clear): the viewer compares the whole samples.
      P("Rgb8", Png(kRgb, 8, 51)),
      P("Rgb16", Png(kRgb, 16, 52)),
      P("Rgb8Keyed", Keyed(Png(kRgb, 8, 53), 200, 40, 90)),
      KeyedP("Rgb16Keyed", Keyed(Png(kRgb, 16, 54), 0x1234, 0x5678, 0x9ABC)),
      P("Rgba8", Png(kRgba, 8, 55)),
      P("Rgba16", Png(kRgba, 16, 56)),
      // Adam7 interlacing, the small sizes leaving passes empty.
      P("InterlacedPalette4PartialAlpha", Interlaced(Palette(4, 16, Alphas(16, {{1, 0}, {6, 99}}), 61))),
      P("InterlacedPalette8OneClearEntry", Interlaced(Palette(8, 100, Alphas(10, {{9, 0}}), 62))),
      P("InterlacedGray2", Interlaced(Png(kGray, 2, 63))),
      KeyedP("InterlacedGray8Keyed", Interlaced(Keyed(Png(kGray, 8, 64), 77))),
      P("InterlacedGrayAlpha8", Interlaced(Png(kGrayAlpha, 8, 65))),
      P("InterlacedRgb8Keyed", Interlaced(Keyed(Png(kRgb, 8, 66), 10, 20, 30))),
      P("InterlacedRgb16", Interlaced(Png(kRgb, 16, 67))),
      P("InterlacedRgba16", Interlaced(Png(kRgba, 16, 68))),
      P("InterlacedRgba8Of3x7", Interlaced(Sized(Png(kRgba, 8, 69), 3, 7))),
      P("InterlacedGray1Of1x1", Interlaced(Sized(Png(kGray, 1, 70), 1, 1))),
      P("InterlacedPalette2Of257x3", Interlaced(Sized(Palette(2, 3, {}, 71), 257, 3))),
      // Odd sizes: rows ending inside a byte, a single pixel, a wide strip.
      P("Rgba8Of1x1", Sized(Png(kRgba, 8, 81), 1, 1)),
      P("Palette1Of1x1", Sized(Palette(1, 2, {}, 82), 1, 1)),
      P("Gray2Of3x7", Sized(Png(kGray, 2, 83), 3, 7)),
      P("Palette4OneClearEntryOf3x7", Sized(Palette(4, 5, Alphas(5, {{4, 0}}), 84), 3, 7)),
      P("Gray4Of257x3", Sized(Png(kGray, 4, 85), 257, 3)),
      P("Rgb16Of257x3", Sized(Png(kRgb, 16, 86), 257, 3)),
      P("GrayAlpha16Of257x3", Sized(Png(kGrayAlpha, 16, 87), 257, 3)),
      // Colour management chunks change nothing.
      P("Rgb8WithGammaAndSrgb", WithChunks(Png(kRgb, 8, 91), {GammaChunk(kSrgbGamma), {"sRGB", {0}}})),
      P("Rgb8WithGammaAndIccProfile",
        WithChunks(Png(kRgb, 8, 92), {GammaChunk(kSrgbGamma), IccpChunk(IccProfile(kD50[0], kD50[1], kD50[2]))})),
      P("Rgba8WithLinearGamma", WithChunks(Png(kRgba, 8, 93), {GammaChunk(100000)})),
      // A profile made for another white (D65), as some tools write them.
      P("Rgb8WithIccProfileNotD50",
        WithChunks(Png(kRgb, 8, 94), {IccpChunk(IccProfile(0x0000F351, 0x00010000, 0x000116CC))})),
  };
}

INSTANTIATE_TEST_SUITE_P(Png, ImageDecodeParity, testing::ValuesIn(PngCases()), CaseName);

// ---------------------------------------------------------------------------
// The JPEG files.

JpegSpec Jpeg(int lumaH, int lumaV, std::uint32_t seed) {
  JpegSpec s;
  s.lumaH = lumaH;
  s.lumaV = lumaV;
  s.seed = seed;
  return s;
}

JpegSpec Sized(JpegSpec s, int w, int h) {
  s.width = w;
  s.height = h;
  return s;
}

FileCase J(std::string name, JpegSpec s) {
  return {std::move(name), [s] { return WriteJpeg(s); }, nullptr};
}

std::vector<FileCase> JpegCases() {
  auto with = [](JpegSpec s, auto change) {
    change(s);
    return s;
  };
  return {
      J("Baseline444", Jpeg(1, 1, 101)),
      J("Baseline422", Jpeg(2, 1, 102)),
      J("Baseline420", Jpeg(2, 2, 103)),
      J("Baseline440", Jpeg(1, 2, 104)),
      J("Baseline420Quality100", with(Jpeg(2, 2, 105), [](JpegSpec& s) { s.quality = 100; })),
      J("Baseline444Quality15", with(Jpeg(1, 1, 106), [](JpegSpec& s) { s.quality = 15; })),
      J("Grayscale", with(Jpeg(1, 1, 107), [](JpegSpec& s) { s.input = JCS_GRAYSCALE; })),
      J("GrayscaleOf3x7", Sized(with(Jpeg(1, 1, 108), [](JpegSpec& s) { s.input = JCS_GRAYSCALE; }), 3, 7)),
      J("Progressive420", with(Jpeg(2, 2, 109), [](JpegSpec& s) { s.progressive = true; })),
      J("Progressive444", with(Jpeg(1, 1, 110), [](JpegSpec& s) { s.progressive = true; })),
      J("ProgressiveGrayscale", with(Jpeg(1, 1, 111),
                                     [](JpegSpec& s) {
                                       s.progressive = true;
                                       s.input = JCS_GRAYSCALE;
                                     })),
      J("RestartEveryMcu420", with(Jpeg(2, 2, 112), [](JpegSpec& s) { s.restartInterval = 1; })),
      J("RestartEvery5Mcus444", with(Jpeg(1, 1, 113), [](JpegSpec& s) { s.restartInterval = 5; })),
      J("RestartEveryRow422", with(Jpeg(2, 1, 114), [](JpegSpec& s) { s.restartInRows = 1; })),
      J("ProgressiveWithRestarts", with(Jpeg(2, 2, 115),
                                        [](JpegSpec& s) {
                                          s.progressive = true;
                                          s.restartInterval = 3;
                                        })),
      J("Arithmetic420", with(Jpeg(2, 2, 116), [](JpegSpec& s) { s.arithmetic = true; })),
      J("Baseline420Of1x1", Sized(Jpeg(2, 2, 117), 1, 1)),
      J("Baseline420Of3x7", Sized(Jpeg(2, 2, 118), 3, 7)),
      J("Baseline422Of257x3", Sized(Jpeg(2, 1, 119), 257, 3)),
      J("Baseline420Of17x33", Sized(Jpeg(2, 2, 120), 17, 33)),
      J("Baseline440Of33x17", Sized(Jpeg(1, 2, 121), 33, 17)),
      J("Progressive420Of257x3", Sized(with(Jpeg(2, 2, 122), [](JpegSpec& s) { s.progressive = true; }), 257, 3)),
  };
}

INSTANTIATE_TEST_SUITE_P(Jpeg, ImageDecodeParity, testing::ValuesIn(JpegCases()), CaseName);

// ---------------------------------------------------------------------------
// Four-component files with an Adobe marker, from print work. SDL_image handed
// libjpeg's CMYK bytes over unconverted (cyan read as blue, magenta as green,
// yellow as red and black as alpha): the viewer shows the colours of their
// inks. The bytes are stored inverted, 255 for no ink, as the programs that
// write such files store them. Each file is a row of flat patches, and each
// patch's colour is worked out here from the bytes written, by hand.

struct InkPatch {
  std::uint8_t c, m, y, k;  // as stored: 255 is no ink
  std::uint32_t colour;     // 0xRRGGBB
};

const InkPatch kInkPatches[] = {
    {255, 255, 255, 255, 0xFFFFFF},  // no ink: the paper
    {0, 255, 255, 255, 0x00FFFF},    // cyan
    {255, 0, 255, 255, 0xFF00FF},    // magenta
    {255, 255, 0, 255, 0xFFFF00},    // yellow
    {255, 255, 255, 0, 0x000000},    // black
    {0, 0, 255, 255, 0x0000FF},      // cyan and magenta: blue
    {255, 255, 255, 128, 0x808080},  // half black: 255 x 128 / 255
    {128, 255, 255, 255, 0x80FFFF},  // half cyan
    {255, 128, 255, 128, 0x804080},  // half magenta under half black: 128 x 128 / 255 = 64
    {51, 204, 102, 204, 0x29A352},   // 51 x 204 / 255 = 40.8, 204 x 204 / 255 = 163.2, 102 x 204 / 255 = 81.6
};
constexpr int kInkPatchSide = 16;

JpegSpec InkFile(J_COLOR_SPACE stored, int lumaH, int lumaV, bool progressive) {
  JpegSpec s;
  s.width = kInkPatchSide * static_cast<int>(std::size(kInkPatches));
  s.height = kInkPatchSide;
  s.input = JCS_CMYK;
  s.stored = stored;
  s.lumaH = lumaH;
  s.lumaV = lumaV;
  s.quality = 100;
  s.progressive = progressive;
  s.sample = [](int x, int, int c) {
    const InkPatch& p = kInkPatches[x / kInkPatchSide];
    const std::uint8_t bytes[4] = {p.c, p.m, p.y, p.k};
    return static_cast<unsigned>(bytes[c]);
  };
  return s;
}

TEST(FourComponentJpeg, ShowsTheColoursOfItsInks) {
  struct File {
    const char* name;
    JpegSpec spec;
  };
  const File files[] = {
      {"Cmyk", InkFile(JCS_CMYK, 1, 1, false)},
      {"Ycck", InkFile(JCS_YCCK, 1, 1, false)},
      {"Ycck420", InkFile(JCS_YCCK, 2, 2, false)},
      {"CmykProgressive", InkFile(JCS_CMYK, 1, 1, true)},
  };
  for (const File& f : files) {
    const Bytes bytes = WriteJpeg(f.spec);
    ASSERT_FALSE(bytes.empty()) << f.name;
    const Decoding got = DecodeWithViewer(bytes);
    ASSERT_TRUE(got.ok) << f.name;
    EXPECT_EQ(got.said, "") << f.name;
    EXPECT_FALSE(got.hasAlpha) << f.name;
    ASSERT_EQ(got.width, f.spec.width) << f.name;
    // The middle of each patch, away from the blur of a subsampled edge;
    // quality 100 leaves a step or two of rounding.
    for (std::size_t i = 0; i < std::size(kInkPatches); ++i) {
      const int x = static_cast<int>(i) * kInkPatchSide + kInkPatchSide / 2, y = kInkPatchSide / 2;
      const std::uint32_t px = got.pixels[static_cast<std::size_t>(y) * got.width + x];
      const std::uint32_t want = kInkPatches[i].colour;
      EXPECT_EQ(px >> 24, 255u) << f.name << " patch " << i;
      for (int shift : {16, 8, 0}) {
        const int diff = static_cast<int>((px >> shift) & 255) - static_cast<int>((want >> shift) & 255);
        EXPECT_LE(std::abs(diff), 3) << f.name << " patch " << i << ": " << Hex(px & 0xFFFFFF) << ", expected "
                                     << Hex(want);
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Damaged files.

// The offset of the first chunk of the type (its length field), or 0.
std::size_t FindChunk(const Bytes& png, const char* type) {
  for (std::size_t pos = 8; pos + 8 <= png.size();) {
    std::size_t length =
        static_cast<std::size_t>(png[pos]) << 24 | png[pos + 1] << 16 | png[pos + 2] << 8 | png[pos + 3];
    if (std::memcmp(&png[pos + 4], type, 4) == 0) return pos;
    pos += 12 + length;
  }
  return 0;
}

std::size_t ChunkLength(const Bytes& png, std::size_t at) {
  return static_cast<std::size_t>(png[at]) << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
}

// Recomputes the CRC of the chunk at `at` after a change to its data.
void FixCrc(Bytes& png, std::size_t at) {
  std::size_t length = ChunkLength(png, at);
  uLong crc = crc32(0, &png[at + 4], static_cast<uInt>(length + 4));
  for (int k = 0; k < 4; ++k) png[at + 8 + length + k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
}

// The offset of scan n's header marker (n from 1); the bytes FF DA occur
// nowhere else, entropy-coded data stuffing a zero after each FF.
std::size_t ScanMarker(const Bytes& jpeg, int n) {
  for (std::size_t pos = 2; pos + 4 <= jpeg.size(); ++pos)
    if (jpeg[pos] == 0xFF && jpeg[pos + 1] == 0xDA && --n == 0) return pos;
  return 0;
}

// The offset of scan n's entropy-coded data.
std::size_t ScanStart(const Bytes& jpeg, int n = 1) {
  std::size_t at = ScanMarker(jpeg, n);
  return at + 2 + (jpeg[at + 2] << 8 | jpeg[at + 3]);
}

// The offset of the first frame header's marker.
std::size_t FrameStart(const Bytes& jpeg) {
  for (std::size_t pos = 2; pos + 4 <= jpeg.size();) {
    if (jpeg[pos + 1] >= 0xC0 && jpeg[pos + 1] <= 0xC2) return pos;
    pos += 2 + (jpeg[pos + 2] << 8 | jpeg[pos + 3]);
  }
  return 0;
}

Bytes Cut(Bytes b, std::size_t size) {
  b.resize(size);
  return b;
}

// Test files whose damage is made by `change`.
FileCase Damaged(std::string name, std::function<Bytes()> make, std::function<void(Bytes&)> change) {
  return {std::move(name),
          [make, change] {
            Bytes b = make();
            if (!b.empty()) change(b);
            return b;
          },
          nullptr};
}

Bytes SomePng() { return WritePng(Png(kRgba, 8, 201)); }
Bytes SomePalettePng() { return WritePng(Palette(4, 16, Alphas(16, {{3, 0}}), 202)); }
Bytes SomeJpeg() { return WriteJpeg(Jpeg(2, 2, 203)); }
Bytes SomeProgressiveJpeg() {
  JpegSpec s = Jpeg(2, 2, 204);
  s.progressive = true;
  return WriteJpeg(s);
}

std::size_t IdatData(const Bytes& png) { return FindChunk(png, "IDAT") + 8; }

std::vector<FileCase> DamagedCases() {
  return {
      // PNG files cut short: in the signature, in IHDR, just after it, in
      // the image data, in the image data's CRC, before IEND and inside it.
      Damaged("PngCutInSignature", SomePng, [](Bytes& b) { b = Cut(b, 5); }),
      Damaged("PngCutInHeader", SomePng, [](Bytes& b) { b = Cut(b, 20); }),
      Damaged("PngCutAfterHeader", SomePng, [](Bytes& b) { b = Cut(b, 33); }),
      Damaged("PngCutInImageData", SomePng,
              [](Bytes& b) { b = Cut(b, IdatData(b) + ChunkLength(b, IdatData(b) - 8) / 2); }),
      Damaged("PalettePngCutInImageData", SomePalettePng, [](Bytes& b) { b = Cut(b, IdatData(b) + 10); }),
      Damaged("PngCutBeforeImageDataCrc", SomePng, [](Bytes& b) { b = Cut(b, FindChunk(b, "IEND") - 2); }),
      Damaged("PngWithoutEnd", SomePng, [](Bytes& b) { b = Cut(b, FindChunk(b, "IEND")); }),
      Damaged("PngCutOneByteShort", SomePng, [](Bytes& b) { b = Cut(b, b.size() - 1); }),
      // Whole files with damage inside.
      Damaged("PngImageDataCrcWrong", SomePng, [](Bytes& b) { b[FindChunk(b, "IEND") - 1] ^= 0x55; }),
      Damaged("PngZlibHeaderWrong", SomePng,
              [](Bytes& b) {
                std::size_t at = FindChunk(b, "IDAT");
                b[at + 8] = 0x79;  // not deflate with a 32K window
                FixCrc(b, at);
              }),
      Damaged("PngZlibDataGarbled", SomePng,
              [](Bytes& b) {
                std::size_t at = FindChunk(b, "IDAT");
                std::size_t length = ChunkLength(b, at);
                for (std::size_t k = length / 3; k < length / 3 + 24; ++k) b[at + 8 + k] = 0xFF;
                FixCrc(b, at);
              }),
      Damaged("PngImageDataEndsEarly", SomePng,
              [](Bytes& b) {
                // The deflate stream stops at a third, its chunk and CRC whole.
                std::size_t at = FindChunk(b, "IDAT");
                std::size_t length = ChunkLength(b, at);
                std::size_t kept = length / 3;
                b.erase(b.begin() + static_cast<std::ptrdiff_t>(at + 8 + kept),
                        b.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
                for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(kept >> (24 - 8 * k));
                FixCrc(b, at);
              }),
      // Past the image data: what follows it is not read for the picture.
      Damaged("PngEndCrcWrong", SomePng, [](Bytes& b) { b[b.size() - 1] ^= 0x55; }),
      Damaged("PngChunkAfterImageDataDamaged",
              [] { return WritePng(Png(kRgb, 8, 206)); },
              [](Bytes& b) {
                // A tEXt chunk with a wrong CRC between the image data and IEND.
                const Bytes text = {0, 0, 0, 4, 't', 'E', 'X', 't', 'a', 0, 'b', 'c', 1, 2, 3, 4};
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(FindChunk(b, "IEND")), text.begin(), text.end());
              }),
      Damaged(
          "PngAncillaryChunkCrcWrong", [] { return WritePng(WithChunks(Png(kRgb, 8, 205), {GammaChunk(kSrgbGamma)})); },
          [](Bytes& b) {
            std::size_t at = FindChunk(b, "gAMA");
            b[at + 8 + 4] ^= 0x01;
          }),
      Damaged("PngBitDepthInvalid", SomePng,
              [](Bytes& b) {
                std::size_t at = FindChunk(b, "IHDR");
                b[at + 8 + 8] = 3;
                FixCrc(b, at);
              }),
      // JPEG files cut short: before the frame header, between it and the
      // scan, inside the scan, and at its end.
      Damaged("JpegCutBeforeFrame", SomeJpeg, [](Bytes& b) { b = Cut(b, FrameStart(b) - 3); }),
      Damaged("JpegCutBeforeScan", SomeJpeg, [](Bytes& b) { b = Cut(b, ScanStart(b) - 6); }),
      Damaged("JpegCutAtScanStart", SomeJpeg, [](Bytes& b) { b = Cut(b, ScanStart(b)); }),
      Damaged("JpegCutInScan", SomeJpeg, [](Bytes& b) { b = Cut(b, ScanStart(b) + (b.size() - ScanStart(b)) / 3); }),
      Damaged("JpegCutLateInScan", SomeJpeg,
              [](Bytes& b) { b = Cut(b, ScanStart(b) + (b.size() - ScanStart(b)) * 9 / 10); }),
      Damaged("JpegWithoutEnd", SomeJpeg, [](Bytes& b) { b = Cut(b, b.size() - 2); }),
      Damaged("JpegCutOneByteShort", SomeJpeg, [](Bytes& b) { b = Cut(b, b.size() - 1); }),
      Damaged("ProgressiveJpegCutInFirstScan", SomeProgressiveJpeg, [](Bytes& b) { b = Cut(b, ScanStart(b) + 40); }),
      Damaged("ProgressiveJpegCutInThirdScan", SomeProgressiveJpeg, [](Bytes& b) { b = Cut(b, ScanStart(b, 3) + 20); }),
      Damaged("ProgressiveJpegCutBeforeThirdScan", SomeProgressiveJpeg,
              [](Bytes& b) { b = Cut(b, ScanMarker(b, 3) - 3); }),
      Damaged("ProgressiveJpegCutInTableBetweenScans", SomeProgressiveJpeg,
              [](Bytes& b) {
                std::size_t at = ScanStart(b);
                while (at + 1 < b.size() && !(b[at] == 0xFF && b[at + 1] == 0xC4)) ++at;
                b = Cut(b, at + 8);
              }),
      Damaged("ProgressiveJpegCutInLastScan", SomeProgressiveJpeg, [](Bytes& b) { b = Cut(b, b.size() - 10); }),
      // Garbage inside the scan.
      Damaged("JpegScanGarbled", SomeJpeg,
              [](Bytes& b) {
                std::size_t from = ScanStart(b) + (b.size() - ScanStart(b)) / 2;
                for (std::size_t k = 0; k < 64; ++k) b[from + k] = static_cast<std::uint8_t>(Hash(k, 0, 0, 7));
              }),
      Damaged("JpegScanZeroed", SomeJpeg,
              [](Bytes& b) {
                std::size_t from = ScanStart(b) + 30;
                std::fill(b.begin() + static_cast<std::ptrdiff_t>(from),
                          b.begin() + static_cast<std::ptrdiff_t>(from + 200), 0);
              }),
  };
}

class DamagedImage : public testing::TestWithParam<FileCase> {
 protected:
  qvtest::HeadlessPlatform platform_;
};

TEST_P(DamagedImage, FailsOrGivesSdlImagesPictureAndPrintsNothing) {
  const FileCase& c = GetParam();
  Bytes bytes = c.make();
  ASSERT_FALSE(bytes.empty()) << c.name << ": the test's writer failed";
  EXPECT_TRUE(qvtest::AsSdlImageDid(c.name, DecodeWithSdlImage(bytes), DecodeWithViewer(bytes)));
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedImage, testing::ValuesIn(DamagedCases()), CaseName);

// ---------------------------------------------------------------------------
// Decodings stopped part way: a picture nobody waits for any more stops at
// its next row (for a progressive JPEG, also while its scans are gathered),
// fails quietly and holds nothing; one never asked to stop gives the picture.

struct StopCase {
  std::string name;
  std::function<Bytes()> make;
};

class StoppedDecoding : public testing::TestWithParam<StopCase> {
 protected:
  qvtest::HeadlessPlatform platform_;
};

TEST_P(StoppedDecoding, FailsQuietlyAtTheAskItIsToldAt) {
  const StopCase& c = GetParam();
  const Bytes bytes = c.make();
  ASSERT_FALSE(bytes.empty());
  int asks = 0;
  platform::Image whole;
  ASSERT_TRUE(platform::DecodeImage(bytes, whole, platform::DecodeStop([&] {
                                      ++asks;
                                      return false;
                                    })));
  EXPECT_TRUE(SamePicture(c.name, DecodeWithViewer(bytes),
                          Decoding{true, whole.width, whole.height, whole.pixels, whole.hasAlpha, ""}));
  ASSERT_GT(asks, 3);
  for (int at : {1, 2, asks / 2, asks}) {
    int asked = 0;
    platform::Image image;
    testing::internal::CaptureStderr();
    const bool ok = platform::DecodeImage(bytes, image, platform::DecodeStop([&] { return ++asked >= at; }));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name << " stopped at ask " << at;
    EXPECT_FALSE(ok) << c.name << " stopped at ask " << at;
    EXPECT_EQ(asked, at) << c.name << ": asked on after it was told to stop";
    EXPECT_TRUE(image.pixels.empty() && image.width == 0 && image.height == 0) << c.name;
  }
}

std::vector<StopCase> StopCases() {
  return {
      {"Rgba8", [] { return WritePng(Sized(Png(kRgba, 8, 301), 90, 70)); }},
      {"InterlacedPalette4",
       [] {
         return WritePng(Interlaced(Palette(4, 16, Alphas(16, {{1, 0}}), 302)));
       }},
      {"Baseline420", [] { return WriteJpeg(Sized(Jpeg(2, 2, 303), 90, 70)); }},
      {"Progressive420",
       [] {
         JpegSpec s = Sized(Jpeg(2, 2, 304), 90, 70);
         s.progressive = true;
         return WriteJpeg(s);
       }},
      {"Cmyk",
       [] {
         JpegSpec s = Jpeg(1, 1, 305);
         s.input = JCS_CMYK;
         return WriteJpeg(s);
       }},
  };
}

std::string StopCaseName(const testing::TestParamInfo<StopCase>& info) { return info.param.name; }
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Stop, StoppedDecoding, testing::ValuesIn(StopCases()), StopCaseName);

// A progressive file is asked to stop while its scans are gathered, before
// its first row comes out: beyond the asks of its rows (as many as a
// sequential file of its size has), at least one for each scan.
TEST(StoppedDecodingOfScans, AProgressiveFileStopsBeforeItsFirstRow) {
  JpegSpec sequential = Sized(Jpeg(2, 2, 307), 90, 70), progressive = sequential;
  progressive.progressive = true;
  const Bytes rowsOnly = WriteJpeg(sequential), gathered = WriteJpeg(progressive);
  ASSERT_FALSE(rowsOnly.empty() || gathered.empty());
  int scans = 0;
  while (ScanMarker(gathered, scans + 1) != 0) ++scans;
  ASSERT_GT(scans, 2);
  auto asksOf = [](const Bytes& bytes) {
    int asks = 0;
    platform::Image image;
    EXPECT_TRUE(platform::DecodeImage(bytes, image, platform::DecodeStop([&] {
                                        ++asks;
                                        return false;
                                      })));
    return asks;
  };
  const int beforeRows = asksOf(gathered) - asksOf(rowsOnly);
  ASSERT_GE(beforeRows, scans) << "the stop is not asked while the scans are gathered";
  for (int at : {1, beforeRows / 2, beforeRows}) {
    int asked = 0;
    platform::Image image;
    testing::internal::CaptureStderr();
    const bool ok = platform::DecodeImage(gathered, image, platform::DecodeStop([&] { return ++asked >= at; }));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "stopped at ask " << at;
    EXPECT_FALSE(ok) << "stopped at ask " << at;
    EXPECT_EQ(asked, at) << "asked on after it was told to stop";
    EXPECT_TRUE(image.pixels.empty() && image.width == 0 && image.height == 0);
  }
}

// ---------------------------------------------------------------------------
// Progressive files of far more scans than any encoder writes. Every scan
// walks every block, so a file of thousands of empty scans, a few bytes each,
// would hold the drawing thread for seconds: such a file is refused early.

// A flat grey progressive file whose second scan (the first AC band, one run
// of empty blocks) is repeated until the file has `scans` scans. The decoder
// reads a repeated band again, with a warning.
Bytes WithScans(int scans) {
  JpegSpec s = Sized(Jpeg(1, 1, 308), 256, 256);
  s.input = JCS_GRAYSCALE;
  s.progressive = true;
  s.sample = [](int, int, int) { return 128u; };
  Bytes b = WriteJpeg(s);
  int have = 0;
  while (ScanMarker(b, have + 1) != 0) ++have;
  if (have < 3 || scans < have) return Bytes();
  const std::size_t from = ScanMarker(b, 2), to = ScanMarker(b, 3);
  const Bytes band(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
  Bytes out(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(to));
  for (int i = have; i < scans; ++i) out.insert(out.end(), band.begin(), band.end());
  out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(to), b.end());
  return out;
}

TEST(JpegScans, AFileOfFarMoreScansThanAnyEncoderWritesIsRefused) {
  const Decoding plain = DecodeWithViewer(WithScans(6));
  ASSERT_TRUE(plain.ok);
  struct Case {
    int scans;
    bool decoded;
  };
  for (const Case c : {Case{6, true}, Case{256, true}, Case{257, false}, Case{5000, false}}) {
    const Bytes bytes = WithScans(c.scans);
    ASSERT_FALSE(bytes.empty()) << c.scans << " scans";
    const Decoding got = DecodeWithViewer(bytes);
    EXPECT_EQ(got.said, "") << c.scans << " scans";
    EXPECT_EQ(got.ok, c.decoded) << c.scans << " scans";
    if (c.decoded && got.ok) {
      EXPECT_TRUE(SamePicture(std::to_string(c.scans) + " scans", plain, got));
    }
  }
}

}  // namespace
