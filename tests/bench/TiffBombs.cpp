// TIFF files that take far more to decode than their size and header say,
// beside ordinary ones: each decoded once in a fresh child process, whose
// peak resident size (from wait4) and decoding time are printed, or
// "crashed" when the child ended without a word. The bombs are a picture of
// 1 x 1 pixel holding one Deflate tile of zeros, of 32768 x 32768 and of
// 16384 x 16384 grey pixels, a sliver of 1 x 1.25 Mi pixels stored a strip a
// row, 1 x 1 JBIG pictures whose strip's own header claims a far larger
// bitmap, and 1 x 1 pictures over one 4096 x 4096 tile of each codec that
// holds a whole tile; the ordinary files are a 4096 x 4096 RGBA picture in
// strips of 16 rows, the largest file the bounds let through (4096 x 4096
// RGBA of 16-bit samples in one strip), a 4096 x 4096 picture stored as one
// progressive CMYK JPEG tile, and a small picture under a 512 x 512 tile.
//
//   build-bench/tests/bench_TiffBombs [folder to write the files into]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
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

// --- Files of libtiff's own writer, into memory ---

// Smooth colour ramps, as a painted picture compresses.
std::uint8_t Ramp(std::uint32_t x, std::uint32_t y, std::uint32_t c) {
  return static_cast<std::uint8_t>(x / 16 + y / 16 + c * 40);
}

// A w x h RGB picture in one side x side tile, written by libtiff.
Bytes OneTile(std::uint16_t compression, std::uint32_t w, std::uint32_t h, std::uint32_t side) {
  qvtest::TiffMemoryFile file;
  TIFF* t = qvtest::OpenTiffInMemory("bench", "wl", file);
  if (!t) return {};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(t, TIFFTAG_TILEWIDTH, side);
  TIFFSetField(t, TIFFTAG_TILELENGTH, side);
  Bytes tile(static_cast<std::size_t>(side) * side * 3);
  for (std::uint32_t y = 0; y < side; ++y)
    for (std::uint32_t x = 0; x < side; ++x)
      for (std::uint32_t c = 0; c < 3; ++c) tile[(static_cast<std::size_t>(y) * side + x) * 3 + c] = Ramp(x, y, c);
  const bool ok = TIFFWriteEncodedTile(t, 0, tile.data(), static_cast<tmsize_t>(tile.size())) >= 0;
  TIFFClose(t);
  return ok ? file.data : Bytes();
}

struct Errors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void Fail(j_common_ptr c) { std::longjmp(reinterpret_cast<Errors*>(c->err)->jump, 1); }

// Nothing with a destructor lives in this frame: an error leaves it by a jump.
bool Compress(jpeg_compress_struct& c, Errors& errors, int side, int components, unsigned char** buffer,
              unsigned long* size) {
  if (setjmp(errors.jump)) return false;
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, buffer, size);
  c.image_width = static_cast<JDIMENSION>(side);
  c.image_height = static_cast<JDIMENSION>(side);
  c.input_components = components;
  c.in_color_space = components == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, components == 4 ? JCS_CMYK : JCS_RGB);
  jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(side) * components);
  for (int y = 0; y < side; ++y) {
    for (int i = 0; i < side * components; ++i)
      row[static_cast<std::size_t>(i)] = Ramp(static_cast<std::uint32_t>(i / components), static_cast<std::uint32_t>(y),
                                              static_cast<std::uint32_t>(i % components));
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  return true;
}

// A w x h picture in one side x side tile that is a progressive JPEG of
// three (RGB) or four (CMYK) components, tables inline.
Bytes OneProgressiveJpegTile(std::uint32_t w, std::uint32_t h, std::uint32_t side, int components) {
  jpeg_compress_struct c{};
  Errors errors{};
  c.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = Fail;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  Bytes jpeg;
  if (Compress(c, errors, static_cast<int>(side), components, &buffer, &size)) jpeg.assign(buffer, buffer + size);
  jpeg_destroy_compress(&c);
  std::free(buffer);
  if (jpeg.empty()) return {};
  qvtest::RawTiff t;
  const std::uint32_t at = t.Add(jpeg);
  t.Long(qvtest::kImageWidth, {w}).Long(qvtest::kImageLength, {h});
  t.Short(qvtest::kBitsPerSample, std::vector<std::uint32_t>(static_cast<std::size_t>(components), 8));
  t.Short(qvtest::kCompression, {COMPRESSION_JPEG});
  t.Short(qvtest::kPhotometric, {components == 4 ? 5u : qvtest::kRgb});
  t.Short(qvtest::kSamplesPerPixel, {static_cast<std::uint32_t>(components)});
  t.Long(qvtest::kTileWidth, {side}).Long(qvtest::kTileLength, {side});
  t.Long(qvtest::kTileOffsets, {at}).Long(qvtest::kTileByteCounts, {static_cast<std::uint32_t>(jpeg.size())});
  return t.Done();
}

// A 1 x 1 bilevel JBIG picture written by libtiff, its strip's own header
// claiming a bitmap of `side` x `side` (read bit-reversed, the file being of
// the default fill order).
Bytes JbigClaiming(std::uint32_t side) {
  qvtest::TiffMemoryFile file;
  TIFF* t = qvtest::OpenTiffInMemory("bench", "wl", file);
  if (!t) return {};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 1);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JBIG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
  std::uint8_t row = 0x80;
  bool ok = TIFFWriteEncodedStrip(t, 0, &row, 1) >= 0;
  TIFFClose(t);
  if (!ok) return {};
  qvtest::TiffMemoryFile read;
  read.data = file.data;
  t = qvtest::OpenTiffInMemory("bench", "rm", read);
  if (!t) return {};
  const std::uint64_t at = TIFFGetStrileOffset(t, 0), n = TIFFGetStrileByteCount(t, 0);
  TIFFClose(t);
  if (n < 20 || at + n > file.data.size()) return {};
  for (int i = 0; i < 4; ++i) {
    std::uint8_t b = static_cast<std::uint8_t>(side >> (24 - 8 * i)), r = 0;
    for (int k = 0; k < 8; ++k) r = static_cast<std::uint8_t>(r | ((b >> k & 1) << (7 - k)));
    file.data[at + 4 + i] = file.data[at + 8 + i] = r;
  }
  return file.data;
}

// 4096 x 4096 RGBA in strips of 16 rows, each deflated on its own: colour
// ramps with a little noise, as a painted picture compresses.
Bytes OrdinaryTiff() {
  const std::uint32_t w = 4096, h = 4096, rows = 16;
  qvtest::RawTiff t;
  std::vector<std::uint32_t> offsets, counts;
  Bytes strip(static_cast<std::size_t>(w) * rows * 4);
  for (std::uint32_t y0 = 0; y0 < h; y0 += rows) {
    std::size_t at = 0;
    for (std::uint32_t y = y0; y < y0 + rows; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::uint32_t noise = (x * 2654435761u ^ y * 40503u) >> 29;
        strip[at++] = static_cast<std::uint8_t>(x / 16 + noise);
        strip[at++] = static_cast<std::uint8_t>(y / 16 + noise);
        strip[at++] = static_cast<std::uint8_t>((x + y) / 32);
        strip[at++] = static_cast<std::uint8_t>(255 - (x ^ y) / 64);
      }
    uLongf size = compressBound(static_cast<uLong>(strip.size()));
    Bytes z(size);
    compress2(z.data(), &size, strip.data(), static_cast<uLong>(strip.size()), 6);
    z.resize(size);
    offsets.push_back(t.Add(z));
    counts.push_back(static_cast<std::uint32_t>(z.size()));
  }
  t.Long(qvtest::kImageWidth, {w}).Long(qvtest::kImageLength, {h});
  t.Short(qvtest::kBitsPerSample, {8, 8, 8, 8}).Short(qvtest::kCompression, {qvtest::kDeflate});
  t.Short(qvtest::kPhotometric, {qvtest::kRgb}).Short(qvtest::kSamplesPerPixel, {4});
  t.Short(qvtest::kExtraSamples, {qvtest::kUnassociatedAlpha});
  t.Long(qvtest::kRowsPerStrip, {rows});
  t.Long(qvtest::kStripOffsets, offsets).Long(qvtest::kStripByteCounts, counts);
  return t.Done();
}

qvtest::ZeroTiff OneTile(std::uint32_t side) {
  qvtest::ZeroTiff z;
  z.tileWidth = z.tileLength = side;
  return z;
}

qvtest::ZeroTiff LargestInOneStrip() {
  qvtest::ZeroTiff z;
  z.width = z.height = 4096;
  z.samples = 4;
  z.bits = 16;
  z.alpha = true;
  return z;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

struct Outcome {
  bool ran = false;
  bool decoded = false;
  int width = 0, height = 0;
  double ms = 0;
  long peakKb = 0;
};

// Reads and decodes the file in a child process (nothing at all for an empty
// path: the floor every child starts from).
Outcome DecodeInChild(const std::string& path) {
  Outcome o;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return o;
  const pid_t child = fork();
  if (child < 0) return o;
  if (child == 0) {
    close(pipeEnds[0]);
    Outcome r;
    r.ran = true;
    if (!path.empty()) {
      std::ifstream in(path, std::ios::binary);
      const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const auto t0 = qvbench::Clock::now();
      platform::Image image;
      r.decoded = platform::DecodeImage(bytes, image);
      r.ms = qvbench::MsSince(t0);
      r.width = image.width;
      r.height = image.height;
    }
    const bool sent = write(pipeEnds[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
    _exit(sent ? 0 : 1);
  }
  close(pipeEnds[1]);
  Outcome got;
  const bool heard = read(pipeEnds[0], &got, sizeof got) == static_cast<ssize_t>(sizeof got);
  close(pipeEnds[0]);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) == child && heard) {
    o = got;
    o.peakKb = usage.ru_maxrss;
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  std::string folder = argc > 1 ? argv[1] : "";
  if (folder.empty()) {
    char pattern[] = "/tmp/qv-tiff-bombs-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    folder = pattern;
  }
  struct File {
    std::string name, what;
    std::function<Bytes()> make;
  };
  const std::vector<File> files = {
      {"bomb-32768.tif", "1 x 1, one 32768 x 32768 grey Deflate tile",
       [] { return qvtest::MakeZeroTiff(OneTile(32768)); }},
      {"bomb-16384.tif", "1 x 1, one 16384 x 16384 grey Deflate tile",
       [] { return qvtest::MakeZeroTiff(OneTile(16384)); }},
      {"ordinary-4096.tif", "4096 x 4096 RGBA 8-bit, Deflate strips of 16 rows", OrdinaryTiff},
      {"sliver-a-strip-a-row.tif", "1 x 1310720 grey, a Deflate strip a row",
       [] {
         qvtest::ZeroTiff z;
         z.height = 5u << 18;
         z.rowsPerStrip = 1;
         return qvtest::MakeZeroTiff(z);
       }},
      {"largest-4096-rgba16.tif", "4096 x 4096 RGBA 16-bit, one Deflate strip",
       [] { return qvtest::MakeZeroTiff(LargestInOneStrip()); }},
      {"jbig-claims-64ki.tif", "1 x 1 JBIG, its header claiming 65536 x 65536", [] { return JbigClaiming(1u << 16); }},
      {"jbig-claims-1mi.tif", "1 x 1 JBIG, its header claiming 1 Mi x 1 Mi", [] { return JbigClaiming(1u << 20); }},
      {"tile-jpeg-cmyk-1x1.tif", "1 x 1, one 4096^2 tile, CMYK progressive JPEG",
       [] { return OneProgressiveJpegTile(1, 1, 4096, 4); }},
      {"tile-jpeg-rgb-1x1.tif", "1 x 1, one 4096^2 tile, RGB progressive JPEG",
       [] { return OneProgressiveJpegTile(1, 1, 4096, 3); }},
      {"tile-lerc-1x1.tif", "1 x 1, one 4096^2 RGB tile, LERC", [] { return OneTile(COMPRESSION_LERC, 1, 1, 4096); }},
      {"tile-lzma-1x1.tif", "1 x 1, one 4096^2 RGB tile, LZMA", [] { return OneTile(COMPRESSION_LZMA, 1, 1, 4096); }},
      {"tile-deflate-1x1.tif", "1 x 1, one 4096^2 RGB tile, Deflate",
       [] { return OneTile(COMPRESSION_ADOBE_DEFLATE, 1, 1, 4096); }},
      {"tile-zstd-1x1.tif", "1 x 1, one 4096^2 RGB tile, ZSTD", [] { return OneTile(COMPRESSION_ZSTD, 1, 1, 4096); }},
      {"tile-webp-1x1.tif", "1 x 1, one 4096^2 RGB tile, WebP", [] { return OneTile(COMPRESSION_WEBP, 1, 1, 4096); }},
      {"tile-jpeg-cmyk-4096.tif", "4096 x 4096 in one tile, CMYK progressive JPEG",
       [] { return OneProgressiveJpegTile(4096, 4096, 4096, 4); }},
      {"tile-deflate-512-small.tif", "5 x 3, one 512^2 RGB tile, Deflate",
       [] { return OneTile(COMPRESSION_ADOBE_DEFLATE, 5, 3, 512); }},
  };
  std::vector<std::string> paths;
  for (const File& f : files) {
    const Bytes bytes = f.make();
    const std::string path = folder + "/" + f.name;
    if (!WriteFile(path, bytes)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%-24s %8.2f MB  %s\n", f.name.c_str(), static_cast<double>(bytes.size()) / 1e6, f.what.c_str());
    paths.push_back(path);
  }
  std::printf("\n%-24s %-10s %-12s %12s %14s\n", "file", "result", "size", "decode ms", "peak RSS MB");
  const Outcome floor = DecodeInChild("");
  std::printf("%-24s %-10s %-12s %12s %14.1f\n", "(empty child)", "-", "-", "-",
              static_cast<double>(floor.peakKb) / 1024.0);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Outcome o = DecodeInChild(paths[i]);
    const std::string size = std::to_string(o.width) + "x" + std::to_string(o.height);
    std::printf("%-24s %-10s %-12s %12s %14.1f\n", files[i].name.c_str(),
                !o.ran ? "crashed" : o.decoded ? "decoded" : "refused", o.decoded ? size.c_str() : "-",
                qvbench::Fixed(o.ms, 1).c_str(), static_cast<double>(o.peakKb) / 1024.0);
  }
  for (const std::string& p : paths) std::remove(p.c_str());
  if (argc <= 1) rmdir(folder.c_str());
  return 0;
}
