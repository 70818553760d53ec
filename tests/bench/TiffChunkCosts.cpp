// What a TIFF's strips and tiles cost by codec, beside a grey PNG of the same
// pixel count decoded in the same run.
//
// First the files that hold a decoding for seconds by their number of JPEG
// chunks, against a PNG of their pixel count: a 16 x 1,048,576 grey picture
// stored a strip a row, every strip the same progressive JPEG of 99 scans
// (or the same baseline JPEG), and a 4096 x 4096 grey picture of 65,536
// 16 x 16 tiles of that 99-scan JPEG; then the same with each strip or tile
// stored on its own, as a writer would; then ordinary JPEG files of the same
// pictures (strips of 8, 16 and 64 rows, 16 x 16 and 256 x 256 tiles, one
// strip), which must keep decoding. Then, for each codec this libtiff brings,
// a 16 x 65,536 picture stored a strip a row: its decoding time, that time
// per strip, and against a PNG of the same picture.
// Each figure is min / median / max of the runs (ms); "x PNG" is the median
// against the PNG of the same pixel count.
//
//   build-bench/tests/bench_TiffChunkCosts [runs, default 5]
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <tiffio.h>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include "Figures.h"
#include "platform/Internal.h"
#include "support/RawTiff.h"
#include "support/TiffMemoryFile.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// --- PNG: grey, 8 bits, rows unfiltered, written by hand ---

void Chunk(Bytes& out, const char* type, const Bytes& data) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(data.size() >> (8 * i)));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  const uLong crc = crc32(0, body.data(), static_cast<uInt>(body.size()));
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
}

Bytes GreyPng(std::uint32_t w, std::uint32_t h) {
  Bytes raw;
  raw.reserve(static_cast<std::size_t>(w + 1) * h);
  for (std::uint32_t y = 0; y < h; ++y) {
    raw.push_back(0);
    for (std::uint32_t x = 0; x < w; ++x) raw.push_back(static_cast<std::uint8_t>((x * 7 + y * 3) ^ (y >> 4)));
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes z(size);
  compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 6);
  z.resize(size);
  Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  for (std::uint32_t v : {w, h})
    for (int i = 3; i >= 0; --i) ihdr.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
  Chunk(out, "IHDR", ihdr);
  Chunk(out, "IDAT", z);
  Chunk(out, "IEND", {});
  return out;
}

// --- JPEG streams, whole (tables inline), as a strip or tile holds them ---

struct Errors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void Fail(j_common_ptr c) { std::longjmp(reinterpret_cast<Errors*>(c->err)->jump, 1); }

// Nothing with a destructor lives in this frame: an error leaves it by a jump.
bool Compress(jpeg_compress_struct& c, Errors& errors, int w, int h, bool progressive, unsigned char** buffer,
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
    for (int x = 0; x < w; ++x) row[static_cast<std::size_t>(x)] = static_cast<JSAMPLE>(x * 9 + y * 5);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  return true;
}

// A grey JPEG of w x h; with `scans` over the progressive file's own, its
// first AC scan repeated until it has that many.
Bytes GreyJpeg(int w, int h, bool progressive, int scans = 0) {
  jpeg_compress_struct c{};
  Errors errors{};
  c.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = Fail;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  Bytes b;
  if (Compress(c, errors, w, h, progressive, &buffer, &size)) b.assign(buffer, buffer + size);
  jpeg_destroy_compress(&c);
  std::free(buffer);
  if (!progressive || scans == 0) return b;
  std::vector<std::size_t> sos;
  for (std::size_t i = 2; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xDA) sos.push_back(i);
  if (sos.size() < 3 || static_cast<std::size_t>(scans) < sos.size()) return Bytes();
  const Bytes band(b.begin() + static_cast<std::ptrdiff_t>(sos[1]), b.begin() + static_cast<std::ptrdiff_t>(sos[2]));
  Bytes out(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(sos[2]));
  for (std::size_t i = sos.size(); i < static_cast<std::size_t>(scans); ++i)
    out.insert(out.end(), band.begin(), band.end());
  out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(sos[2]), b.end());
  return out;
}

// A picture whose every strip (side 0) or tile is the same compressed
// chunk: stored once (`shared`), as the files that hold a decoding for
// seconds do, or copied for each, as a writer stores them.
Bytes ChunksTiff(std::uint16_t compression, std::uint32_t bits, std::uint32_t photometric, std::uint32_t w,
                 std::uint32_t h, std::uint32_t rows, std::uint32_t side, const Bytes& chunk, bool shared) {
  qvtest::RawTiff t;
  const std::uint32_t n = side ? ((w + side - 1) / side) * ((h + side - 1) / side) : (h + rows - 1) / rows;
  std::vector<std::uint32_t> offsets;
  for (std::uint32_t i = 0; i < n; ++i) offsets.push_back(shared && i ? offsets[0] : t.Add(chunk));
  const std::vector<std::uint32_t> counts(n, static_cast<std::uint32_t>(chunk.size()));
  t.Long(qvtest::kImageWidth, {w}).Long(qvtest::kImageLength, {h});
  t.Short(qvtest::kBitsPerSample, {bits}).Short(qvtest::kCompression, {compression});
  t.Short(qvtest::kPhotometric, {photometric}).Short(qvtest::kSamplesPerPixel, {1});
  if (side) {
    t.Long(qvtest::kTileWidth, {side}).Long(qvtest::kTileLength, {side});
    t.Long(qvtest::kTileOffsets, offsets).Long(qvtest::kTileByteCounts, counts);
  } else {
    t.Long(qvtest::kRowsPerStrip, {rows});
    t.Long(qvtest::kStripOffsets, offsets).Long(qvtest::kStripByteCounts, counts);
  }
  return t.Done();
}

Bytes JpegTiff(std::uint32_t w, std::uint32_t h, std::uint32_t rows, std::uint32_t side, const Bytes& jpeg,
               bool shared) {
  return ChunksTiff(COMPRESSION_JPEG, 8, qvtest::kMinIsBlack, w, h, rows, side, jpeg, shared);
}

// --- Files of libtiff's own writer, into memory ---

// A w x h picture written by libtiff in strips of `rows`: grey 8-bit, or
// bilevel for the codecs of one bit, LogL for SGILog, RGB for WebP.
Bytes Written(std::uint16_t compression, std::uint32_t w, std::uint32_t h, std::uint32_t rows) {
  qvtest::TiffMemoryFile file;
  TIFF* t = qvtest::OpenTiffInMemory("bench", "wl", file);
  if (!t) return {};
  const bool bilevel =
      compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4 || compression == COMPRESSION_JBIG;
  const bool logl = compression == COMPRESSION_SGILOG;
  const bool rgb = compression == COMPRESSION_WEBP;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bilevel ? 1 : logl ? 16 : 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, rgb ? 3 : 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC,
               bilevel ? PHOTOMETRIC_MINISWHITE
               : logl  ? PHOTOMETRIC_LOGL
               : rgb   ? PHOTOMETRIC_RGB
                       : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  if (logl) TIFFSetField(t, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_16BIT);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rows);
  const tmsize_t stripBytes = TIFFStripSize(t);
  Bytes strip(static_cast<std::size_t>(stripBytes));
  bool ok = true;
  for (std::uint32_t y = 0, s = 0; y < h && ok; y += rows, ++s) {
    for (std::size_t i = 0; i < strip.size(); ++i) strip[i] = static_cast<std::uint8_t>(i * 3 + y);
    const std::uint32_t n = std::min(rows, h - y);
    ok = TIFFWriteEncodedStrip(t, s, strip.data(), static_cast<tmsize_t>(strip.size() / rows * n)) >= 0;
  }
  TIFFClose(t);
  return ok ? file.data : Bytes();
}

// The one strip of a 16 x 1 bilevel JBIG picture written by libtiff.
Bytes JbigRow() {
  const Bytes file = Written(COMPRESSION_JBIG, 16, 1, 1);
  qvtest::TiffMemoryFile f;
  f.data = file;
  TIFF* t = qvtest::OpenTiffInMemory("bench", "rm", f);
  if (!t) return {};
  const std::uint64_t at = TIFFGetStrileOffset(t, 0), n = TIFFGetStrileByteCount(t, 0);
  TIFFClose(t);
  if (at + n > file.size()) return {};
  return Bytes(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + n));
}

struct Timed {
  std::vector<double> ms;
  bool ok = false;
};

Timed Decode(const Bytes& file, int runs) {
  Timed t;
  for (int i = 0; i < runs; ++i) {
    platform::Image image;
    const auto t0 = qvbench::Clock::now();
    t.ok = platform::DecodeImage(file, image);
    t.ms.push_back(qvbench::MsSince(t0));
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  TIFFSetErrorHandler(nullptr);
  TIFFSetWarningHandler(nullptr);

  struct Case {
    std::string name;
    std::function<Bytes()> make;  // nothing: a heading
  };
  const Bytes prog99 = GreyJpeg(16, 1, true, 99);
  const Bytes base1 = GreyJpeg(16, 1, false);
  const Bytes tile99 = GreyJpeg(16, 16, true, 99);
  // libpng refuses more than a million rows: the PNG is square.
  const Bytes png = GreyPng(4096, 4096);
  const std::vector<Case> cases = {
      {"16 x 1 Mi, a strip a row, progressive 99 scans", [&] { return JpegTiff(16, 1u << 20, 1, 0, prog99, true); }},
      {"4096 x 4096, 16 x 16 tiles, progressive 99 scans", [&] { return JpegTiff(4096, 4096, 0, 16, tile99, true); }},
      {"16 x 1 Mi, a strip a row, baseline", [&] { return JpegTiff(16, 1u << 20, 1, 0, base1, true); }},
      {"the same, each strip or tile its own copy", [] { return Bytes(); }},
      {"16 x 1 Mi, a strip a row, baseline", [&] { return JpegTiff(16, 1u << 20, 1, 0, base1, false); }},
      {"4096 x 4096, 16 x 16 tiles, progressive 99 scans", [&] { return JpegTiff(4096, 4096, 0, 16, tile99, false); }},
      {"ordinary files, each strip or tile its own copy", [] { return Bytes(); }},
      {"16 x 1 Mi, strips of 8 rows, baseline",
       [] { return JpegTiff(16, 1u << 20, 8, 0, GreyJpeg(16, 8, false), false); }},
      {"16 x 1 Mi, strips of 64 rows, baseline",
       [] { return JpegTiff(16, 1u << 20, 64, 0, GreyJpeg(16, 64, false), false); }},
      {"16 x 1 Mi, strips of 16 rows, progressive",
       [] { return JpegTiff(16, 1u << 20, 16, 0, GreyJpeg(16, 16, true), false); }},
      {"4096 x 4096, 256 x 256 tiles, baseline",
       [] { return JpegTiff(4096, 4096, 0, 256, GreyJpeg(256, 256, false), false); }},
      {"4096 x 4096, 16 x 16 tiles, baseline",
       [] { return JpegTiff(4096, 4096, 0, 16, GreyJpeg(16, 16, false), false); }},
      {"4096 x 4096, one strip, baseline",
       [] { return JpegTiff(4096, 4096, 4096, 0, GreyJpeg(4096, 4096, false), false); }},
  };

  std::printf("JPEG in TIFF against a 4096 x 4096 grey PNG, 16 Mi pixels as each file (%d runs each, ms)\n\n", runs);
  std::printf("%-52s %9s %-9s %-28s %s\n", "file", "MB", "result", "min / median / max", "x PNG");
  const Timed pngTimed = Decode(png, runs);
  const double pngMedian = qvbench::SpreadOf(pngTimed.ms).median;
  std::printf("%-52s %9.2f %-9s %-28s %s\n", "PNG grey 4096 x 4096", static_cast<double>(png.size()) / 1e6,
              pngTimed.ok ? "decoded" : "refused", qvbench::Spreads(pngTimed.ms).c_str(), "1.00");
  std::printf("the files that share one chunk\n");
  for (const Case& c : cases) {
    const Bytes file = c.make();
    if (file.empty()) {
      std::printf("%s\n", c.name.c_str());
      continue;
    }
    const Timed t = Decode(file, runs);
    const double median = qvbench::SpreadOf(t.ms).median;
    std::printf("%-52s %9.2f %-9s %-28s %s\n", c.name.c_str(), static_cast<double>(file.size()) / 1e6,
                t.ok ? "decoded" : "refused", qvbench::Spreads(t.ms).c_str(),
                qvbench::Fixed(median / pngMedian, 2).c_str());
  }

  struct Codec {
    const char* name;
    std::uint16_t compression;
  };
  const Codec codecs[] = {
      {"none", COMPRESSION_NONE},          {"LZW", COMPRESSION_LZW},       {"Deflate", COMPRESSION_ADOBE_DEFLATE},
      {"PackBits", COMPRESSION_PACKBITS},  {"JPEG", COMPRESSION_JPEG},     {"CCITT G3", COMPRESSION_CCITTFAX3},
      {"CCITT G4", COMPRESSION_CCITTFAX4}, {"JBIG", COMPRESSION_JBIG},     {"LZMA", COMPRESSION_LZMA},
      {"ZSTD", COMPRESSION_ZSTD},          {"WebP", COMPRESSION_WEBP},     {"LERC", COMPRESSION_LERC},
      {"PixarLog", COMPRESSION_PIXARLOG},  {"SGILog", COMPRESSION_SGILOG},
  };
  const std::uint32_t w = 16, h = 65536;
  const Bytes smallPng = GreyPng(w, h);
  const Timed smallTimed = Decode(smallPng, runs);
  const double smallMs = qvbench::SpreadOf(smallTimed.ms).median;
  std::printf(
      "\nEach codec, %u x %u a strip a row, written by libtiff (JPEG and JBIG: one row's stream copied to every\n"
      "strip); ms, and us a strip from the median\n\n",
      w, h);
  std::printf("%-10s %9s %-9s %-28s %10s %s\n", "codec", "MB", "result", "min / median / max", "us/strip", "x PNG");
  std::printf("%-10s %9.2f %-9s %-28s %10s %s\n", "PNG", static_cast<double>(smallPng.size()) / 1e6,
              smallTimed.ok ? "decoded" : "refused", qvbench::Spreads(smallTimed.ms).c_str(), "-", "1.00");
  for (const Codec& c : codecs) {
    if (!TIFFIsCODECConfigured(c.compression)) continue;
    Bytes file;
    if (c.compression == COMPRESSION_JPEG) file = JpegTiff(w, h, 1, 0, GreyJpeg(16, 1, false), false);
    else if (c.compression == COMPRESSION_JBIG) file = ChunksTiff(COMPRESSION_JBIG, 1, 0, w, h, 1, 0, JbigRow(), false);
    else file = Written(c.compression, w, h, 1);
    if (file.empty()) {
      std::printf("%-10s the file could not be written\n", c.name);
      continue;
    }
    const Timed t = Decode(file, runs);
    const double median = qvbench::SpreadOf(t.ms).median;
    std::printf("%-10s %9.2f %-9s %-28s %10s %s\n", c.name, static_cast<double>(file.size()) / 1e6,
                t.ok ? "decoded" : "refused", qvbench::Spreads(t.ms).c_str(),
                qvbench::Fixed(median * 1000 / h, 2).c_str(), qvbench::Fixed(median / smallMs, 2).c_str());
  }
  // Strips that each read the same megabyte of the file: Deflate, a strip a
  // row, each stream of 16 bytes followed by padding up to 1 MiB.
  {
    const Bytes row(16, 0x5A);
    uLongf size = compressBound(16);
    Bytes z(size);
    compress2(z.data(), &size, row.data(), 16, 6);
    z.resize(1u << 20, 0);
    const Bytes file = ChunksTiff(COMPRESSION_ADOBE_DEFLATE, 8, qvtest::kMinIsBlack, w, h, 1, 0, z, true);
    const Timed t = Decode(file, runs);
    const double median = qvbench::SpreadOf(t.ms).median;
    std::printf("%-10s %9.2f %-9s %-28s %10s %s   (each strip reading the same MiB)\n", "Deflate",
                static_cast<double>(file.size()) / 1e6, t.ok ? "decoded" : "refused", qvbench::Spreads(t.ms).c_str(),
                qvbench::Fixed(median * 1000 / h, 2).c_str(), qvbench::Fixed(median / smallMs, 2).c_str());
  }
  return 0;
}
