// Decoding image files into straight ARGB pixels. PNG and JPEG are decoded
// here with their libraries row by row, so that a decoding nobody waits for
// any more (another decoding of the same file ended first, or the picture was
// dropped) can stop between two rows: the libraries' own error paths print on
// stderr, and a decoding cut off by failing its reads would be reported as a
// broken file. TIFF, rare in scenarios, is decoded whole with libtiff, once
// its first directory's strips or tiles are measured: what they decode to, how
// many there are and what their codec costs for each, the bytes read for
// them, and the header of the one codec whose library ends the process on a
// size it cannot allocate (JBIG). Nothing is printed, whatever the file.
//
// The pixels are those SDL_image gave before, which scenarios' pictures were
// made to look right through: 8 bits a channel (16-bit samples keep their high
// byte), grey expanded, palette indices looked up in SDL_image's colours for
// them (past a short palette too), a tRNS chunk turned into alpha, no gamma
// applied, and TIFF through libtiff's RGBA reader, which SDL_image called,
// from a handle that loads the strip offsets and counts as it opens, as
// SDL_image's did (so a damaged file fails or decodes as it did, unless a
// measure above refuses it). Three kinds of file differ, where SDL_image's
// pictures were wrong: a keyed grey PNG is grey and clear at its key
// (SDL_image gave garbled opaque colours); a 16-bit keyed PNG is clear where
// its whole samples match the key (SDL_image matched the key's low bytes
// against the samples' high bytes); and a CMYK or YCCK JPEG shows its inks'
// colours (SDL_image passed the bytes through, with black read as alpha).
#include <tiffio.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <mutex>
#include <png.h>

#include "platform/ImageHeader.h"
#include "platform/Internal.h"

namespace platform {
namespace {

// The decoders write B G R A bytes (and C M Y K turned into a word) for words
// read as 0xAARRGGBB.
static_assert(SDL_BYTEORDER == SDL_LIL_ENDIAN, "pixels are decoded for a little-endian machine");

// Sizes the result for the decoder's own dimensions: refused beyond what the
// viewer accepts, whatever the header said.
bool SizeResult(std::uint64_t width, std::uint64_t height, Image& out) {
  if (width == 0 || height == 0 || width * height > kMaxImagePixels) return false;
  out.width = static_cast<int>(width);
  out.height = static_cast<int>(height);
  out.pixels.assign(static_cast<std::size_t>(width * height), 0);
  return true;
}

// --- PNG ---

struct PngSource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at;
};

void ReadPng(png_structp png, png_bytep out, png_size_t n) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (n > source->size - source->at) png_error(png, "cut short");
  std::memcpy(out, source->data + source->at, n);
  source->at += n;
}

// Errors end the decoding quietly; warnings (unusual chunks) are no concern
// of the viewer's.
[[noreturn]] void PngFails(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void PngWarns(png_structp, png_const_charp) {}

// The colour SDL_image gave each of the 256 indices a palette image may hold,
// as 0xAARRGGBB. Scenarios' pictures were made to look right through it, and
// files whose indices run past a short palette are common, so every index
// keeps its old colour. SDL_image kept the picture indexed when libpng took
// no tRNS chunk (a tRNS of no entries or of more than the palette's is not
// taken), or one that leaves every entry opaque but at most one wholly clear
// entry: that entry became a colour key (its colour with alpha 0), and an
// index past the palette's end came out clear black. Any other tRNS it had
// libpng expand: the tRNS alpha (opaque past its end), and opaque black past
// the palette's end.
void PaletteColours(png_structp png, png_infop info, std::uint32_t (&colours)[256]) {
  png_colorp palette = nullptr;
  int entries = 0;
  if (!png_get_PLTE(png, info, &palette, &entries) || !palette) entries = 0;
  if (entries > 256) entries = 256;
  png_bytep alpha = nullptr;
  int alphas = 0;
  if (!png_get_tRNS(png, info, &alpha, &alphas, nullptr) || !alpha || alphas < 0) alphas = 0;
  if (alphas > 256) alphas = 256;
  int clear = -1;
  bool indexed = true;
  for (int i = 0; i < alphas && indexed; ++i) {
    if (alpha[i] == 0 && clear < 0)
      clear = i;
    else if (alpha[i] != 255)
      indexed = false;
  }
  for (int i = 0; i < 256; ++i) {
    const std::uint32_t rgb =
        i < entries ? std::uint32_t{palette[i].red} << 16 | std::uint32_t{palette[i].green} << 8 | palette[i].blue : 0;
    if (indexed)
      colours[i] = i >= entries ? 0 : i == clear ? rgb : 0xFF000000u | rgb;
    else
      colours[i] = std::uint32_t{i < alphas ? alpha[i] : png_byte{255}} << 24 | rgb;
  }
}

// A row of one index byte a pixel, held at the start of its own words, into
// the indices' colours. From the right end, so that no index is overwritten
// before it is read: index x lies at byte x, its colour at bytes 4x to 4x+3.
void IndicesToColours(std::uint32_t* row, png_uint_32 width, const std::uint32_t (&colours)[256]) {
  const auto* index = reinterpret_cast<const std::uint8_t*>(row);
  for (png_uint_32 x = width; x-- > 0;) row[x] = colours[index[x]];
}

// A palette image's rows as 8-bit indices, pass by pass for an interlaced
// file, each pass combined into the index bytes at the start of the rows of
// the image. A row's indices are turned into colours once the last pass has
// gone by it, so that no second image is held.
bool ReadPaletteRows(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height, int depth, Image& out,
                     const DecodeStop& stop) {
  if (depth < 8) png_set_packing(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width)) return false;
  if (!SizeResult(width, height, out)) return false;
  std::uint32_t colours[256];
  PaletteColours(png, info, colours);
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) {
      if (stop()) return false;
      std::uint32_t* row = out.pixels.data() + static_cast<std::size_t>(y) * width;
      png_read_row(png, reinterpret_cast<png_bytep>(row), nullptr);
      if (pass == passes - 1) IndicesToColours(row, width, colours);
    }
  // As for every PNG, what follows the image data is not read.
  return true;
}

// The rows, pass by pass for an interlaced file, each pass combined into the
// rows of the image. No object with a destructor lives in this frame or the
// ones it calls: an error leaves them by a long jump.
bool ReadPngRows(png_structp png, png_infop info, Image& out, const DecodeStop& stop) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = 0;
  png_get_IHDR(png, info, &width, &height, &depth, &colour, nullptr, nullptr, nullptr);
  if (colour == PNG_COLOR_TYPE_PALETTE) return ReadPaletteRows(png, info, width, height, depth, out, stop);
  if (depth == 16) png_set_strip_16(png);
  if (depth < 8) png_set_packing(png);
  // Grey below 8 bits to 8, a tRNS colour key to alpha.
  png_set_expand(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);  // no effect where there is alpha
  png_set_bgr(png);                             // B G R A in memory: 0xAARRGGBB read as a word
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<png_size_t>(width) * 4) return false;
  if (!SizeResult(width, height, out)) return false;
  for (int pass = 0; pass < passes; ++pass)
    for (png_uint_32 y = 0; y < height; ++y) {
      if (stop()) return false;
      png_read_row(png, reinterpret_cast<png_bytep>(out.pixels.data() + static_cast<std::size_t>(y) * width), nullptr);
    }
  // What follows the image data is not read: a damaged chunk after it spoils
  // no picture.
  return true;
}

bool DecodePng(const std::vector<std::uint8_t>& bytes, Image& out, const DecodeStop& stop) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFails, PngWarns);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  PngSource source{bytes.data(), bytes.size(), 0};
  bool ok = false;
  if (info) {
    png_set_read_fn(png, &source, ReadPng);
    ok = ReadPngRows(png, info, out, stop);
  }
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  return ok;
}

// --- JPEG ---

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void JpegFails(j_common_ptr jpeg) { std::longjmp(reinterpret_cast<JpegErrors*>(jpeg->err)->jump, 1); }
void JpegSilent(j_common_ptr) {}

// No encoder writes more than a few tens of scans: libjpeg's progressions
// have up to ten, and a script that sends every coefficient band of four
// components apart has 253. Every scan walks every block of its components,
// so a small file of thousands of empty scans would hold a draw for seconds.
constexpr int kMaxJpegScans = 256;

// Asked between the rows of scan data a progressive file is gathered from
// before its first row comes out, and once more at each output row.
struct JpegProgress {
  jpeg_progress_mgr manager;
  const DecodeStop* stop;
};

void JpegCheckProgress(j_common_ptr common) {
  const auto* jpeg = reinterpret_cast<j_decompress_ptr>(common);
  if (jpeg->input_scan_number > kMaxJpegScans) JpegFails(common);
  if ((*reinterpret_cast<JpegProgress*>(common->progress)->stop)()) JpegFails(common);
}

// A row of C M Y K bytes into opaque 0xAARRGGBB words, in place. The bytes
// are stored inverted, as the programs that write such files with an Adobe
// marker store them (255 is no ink): each colour is its own ink's byte times
// the black's.
void InkToColour(JSAMPROW row, JDIMENSION width) {
  for (JDIMENSION x = 0; x < width; ++x) {
    std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
    const unsigned k = p[3];
    const std::uint32_t r = (p[0] * k + 127) / 255, g = (p[1] * k + 127) / 255, b = (p[2] * k + 127) / 255;
    const std::uint32_t word = 0xFF000000u | r << 16 | g << 8 | b;
    std::memcpy(p, &word, 4);
  }
}

// No object with a destructor lives in this frame: an error, too many scans
// or a stop asked inside the library leave it by a long jump; a stop asked
// between rows returns.
bool ReadJpeg(jpeg_decompress_struct& jpeg, JpegErrors& errors, JpegProgress& progress,
              const std::vector<std::uint8_t>& bytes, Image& out, const DecodeStop& stop) {
  if (setjmp(errors.jump)) return false;
  // Armed first: the library's own setting up fails through the same jump.
  jpeg_create_decompress(&jpeg);
  jpeg.progress = &progress.manager;
  jpeg_mem_src(&jpeg, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&jpeg, TRUE) != JPEG_HEADER_OK) return false;
  // Four-component files come from print work: their CMYK is turned into the
  // colours it stands for below.
  const bool ink = jpeg.jpeg_color_space == JCS_CMYK || jpeg.jpeg_color_space == JCS_YCCK;
  jpeg.out_color_space = ink ? JCS_CMYK : JCS_EXT_BGRA;  // BGRA: 0xFFRRGGBB read as a word
  jpeg.quantize_colors = FALSE;
  jpeg_calc_output_dimensions(&jpeg);
  if (!SizeResult(jpeg.output_width, jpeg.output_height, out)) return false;
  jpeg_start_decompress(&jpeg);
  while (jpeg.output_scanline < jpeg.output_height) {
    if (stop()) return false;
    JSAMPROW row = reinterpret_cast<JSAMPROW>(out.pixels.data() +
                                              static_cast<std::size_t>(jpeg.output_scanline) * jpeg.output_width);
    if (jpeg_read_scanlines(&jpeg, &row, 1) != 1) return false;
    if (ink) InkToColour(row, jpeg.output_width);
  }
  jpeg_finish_decompress(&jpeg);
  return true;
}

bool DecodeJpeg(const std::vector<std::uint8_t>& bytes, Image& out, const DecodeStop& stop) {
  // Zeroed, so that destroying it is safe however early the setting up failed.
  jpeg_decompress_struct jpeg{};
  JpegErrors errors{};
  jpeg.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JpegFails;
  errors.manager.output_message = JpegSilent;
  JpegProgress progress{};
  progress.manager.progress_monitor = JpegCheckProgress;
  progress.stop = &stop;
  const bool ok = ReadJpeg(jpeg, errors, progress, bytes, out, stop);
  jpeg_destroy_decompress(&jpeg);
  return ok;
}

// --- TIFF ---
//
// TIFF is decoded with libtiff's RGBA reader, the reader SDL_image used, so
// that stored scenarios keep their pixels; the file is opened from the bytes
// in memory. Its first directory is measured before any pixel is decoded: the
// header read only the image's size, and a file of a few megabytes may hold
// a tile or strip that decodes to gigabytes whatever that size says, strips
// whose codec takes a long while for each, or a codec's own header that its
// library believes.

// The decoded bytes one strip or tile may take, its planes together: those of
// the largest accepted image at 16 bits for each of four samples (128 MiB).
// Every ordinary picture within the pixel limit meets it, even in one strip
// or one tile; more is a file whose strips hold far more than a picture.
constexpr std::uint64_t kMaxTiffChunkBytes = kMaxImagePixels * 4 * 2;
// The decoded bytes of all strips or tiles together. Twice one chunk: tiles
// overhang the image's right and bottom edges, so an ordinary tiling of the
// largest image decodes a little more than the image holds.
constexpr std::uint64_t kMaxTiffDecodedBytes = 2 * kMaxTiffChunkBytes;
// Strips or tiles in all, planes together: a strip a row for a picture at
// least 16 pixels wide, the most any writer of ordinary pictures makes. Each
// costs libtiff 16 bytes of offsets and counts, read (the file being first
// opened with their loading deferred) only once this count is known.
constexpr std::uint64_t kMaxTiffChunks = kMaxImagePixels / 16;
// The pixels one tile may hold beyond the picture's own: writers make tiles
// of 16 to 1024 pixels a side whatever the picture's size, or one tile a
// little larger than the whole picture. A tile thousands of times its picture
// would hold all its decoded bytes, and its codec's, for nothing.
constexpr std::uint64_t kMaxTilePixelsOverPicture = 1024 * 1024;
constexpr std::uint64_t kMaxTileToPicture = 4;
// libtiff's own limit on any one allocation, should a path not measured here
// ask for more: a chunk, and an eighth more for compressed data that grew.
constexpr std::uint64_t kMaxTiffAllocation = kMaxTiffChunkBytes + kMaxTiffChunkBytes / 8;

// What decoding the strips or tiles costs besides their pixels, in units of
// the fixed cost of one strip of the cheapest codecs (a tenth or two of a
// microsecond: libtiff reading it and starting its codec). The allowance
// grows with the picture, a quarter of a unit a pixel: about as long again
// as decoding a PNG of those pixels, or twice. That allows a strip a row for
// a picture 16 pixels wide in the cheap codecs, and strips of 4 rows for it
// in baseline JPEG. Small pictures are allowed a floor of some milliseconds.
constexpr std::uint64_t kTiffWorkPerPixelDivisor = 4;
constexpr std::uint64_t kTiffWorkFloor = 64 * 1024;
// A JPEG chunk starts a JPEG decoder of its own and reads its headers, and
// each of its scans costs more again (the scans are counted in its bytes).
constexpr std::uint64_t kJpegScanWork = 2;

// The fixed work of one strip or tile by codec, as measured a strip a row
// (a JPEG chunk without its scans).
std::uint64_t TiffChunkWork(std::uint16_t compression) {
  switch (compression) {
    case COMPRESSION_WEBP: return 40;
    case COMPRESSION_JPEG:
    case COMPRESSION_OJPEG: return 12;
    case COMPRESSION_LZMA: return 10;
    case COMPRESSION_LERC: return 6;
    case COMPRESSION_ZSTD:
    case COMPRESSION_PIXARLOG:
    case COMPRESSION_PIXARFILM:
    case COMPRESSION_SGILOG:
    case COMPRESSION_SGILOG24: return 2;
    default: return 1;
  }
}

// libtiff refuses a JPEG chunk at its 100th scan: no more are decoded.
constexpr int kLibtiffJpegScans = 100;

struct TiffSource {
  const std::uint8_t* data;
  std::uint64_t size;
  std::uint64_t at;
};

// Reads stop at the end of the bytes, wherever libtiff seeks.
tmsize_t TiffRead(thandle_t handle, void* buffer, tmsize_t n) {
  auto* source = static_cast<TiffSource*>(handle);
  if (n <= 0 || source->at >= source->size) return 0;
  const std::uint64_t count = std::min<std::uint64_t>(static_cast<std::uint64_t>(n), source->size - source->at);
  std::memcpy(buffer, source->data + source->at, static_cast<std::size_t>(count));
  source->at += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t TiffWrite(thandle_t, void*, tmsize_t) { return -1; }

// A position before the start fails; one past the end is kept, and reads
// there give nothing.
toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffSource*>(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) base = source->at;
  else if (whence == SEEK_END) base = source->size;
  else if (whence != SEEK_SET) return static_cast<toff_t>(-1);
  std::uint64_t target = base + offset;
  if (whence != SEEK_SET) {
    const auto delta = static_cast<std::int64_t>(offset);
    if (delta < 0 ? target > base : target < base) return static_cast<toff_t>(-1);
  }
  source->at = target;
  return target;
}

int TiffClose(thandle_t) { return 0; }
toff_t TiffSize(thandle_t handle) { return static_cast<TiffSource*>(handle)->size; }

// Not mapped: strips are copied out of the bytes, as SDL_image had them
// copied (libtiff checks strips it reads differently from strips it maps).
int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

// Warnings (unknown tags and the like) and errors alike are no concern of
// the viewer's: a broken file fails quietly.
int TiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// The few messages libtiff gives before a file has a handle go to the global
// handlers, which print by default.
void SilenceLibtiff() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

// Opens the file's first directory, quietly, with libtiff's allocations
// bounded. "m": not mapped; "D": strip and tile offsets and counts read when
// first used.
TIFF* OpenTiff(TiffSource& source, const char* mode) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(kMaxTiffAllocation));
  TIFFOpenOptionsSetErrorHandlerExtR(options, TiffQuiet, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, TiffQuiet, nullptr);
  source.at = 0;
  TIFF* tiff = TIFFClientOpenExt("image", mode, &source, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap,
                                 TiffUnmap, options);
  TIFFOpenOptionsFree(options);
  return tiff;
}

// The first directory's strips or tiles, as the measures below need them.
struct TiffLayout {
  std::uint64_t count = 0;       // strips or tiles, planes together
  std::uint64_t chunkBytes = 0;  // decoded bytes of one
  std::uint32_t chunkWidth = 0, chunkRows = 0;
  std::uint16_t compression = COMPRESSION_NONE;
};

// True when the first directory's image is the header's and its strips or
// tiles decode to what such an image may take. Reads no offset or count.
bool TiffWithinBounds(TIFF* tiff, const ImageHeader& header, TiffLayout& layout) {
  std::uint32_t width = 0, height = 0;
  if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) ||
      width != header.width || height != header.height)
    return false;
  std::uint16_t samples = 1, planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &layout.compression);
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
  if (TIFFIsTiled(tiff)) {
    std::uint32_t tileWidth = 0, tileLength = 0;
    if (!TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth) || !TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength))
      return false;
    const std::uint64_t tilePixels = static_cast<std::uint64_t>(tileWidth) * tileLength;
    if (tilePixels > kMaxImagePixels || tilePixels > std::max(kMaxTilePixelsOverPicture, kMaxTileToPicture * pixels))
      return false;
    layout.chunkBytes = TIFFTileSize64(tiff);
    layout.count = TIFFNumberOfTiles(tiff);
    layout.chunkWidth = tileWidth;
    layout.chunkRows = tileLength;
  } else {
    std::uint32_t rows = height;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
    layout.chunkBytes = TIFFStripSize64(tiff);
    layout.count = TIFFNumberOfStrips(tiff);
    layout.chunkWidth = width;
    layout.chunkRows = std::min(rows, height);
  }
  const std::uint64_t chunk = layout.chunkBytes, count = layout.count;
  if (chunk == 0 || count == 0 || count > kMaxTiffChunks) return false;
  // The counts already hold every plane of separate planes; one strip's worth
  // is held for three or four planes at once (RGB and alpha), or the samples.
  const std::uint64_t held = planar == PLANARCONFIG_SEPARATE ? std::max<std::uint64_t>(samples, 4) : 1;
  return chunk <= kMaxTiffChunkBytes / held && count <= kMaxTiffDecodedBytes / chunk;
}

// The scans of a JPEG stream, counted to `most`: each start-of-scan marker,
// found as libjpeg finds markers (segments skipped by their length, entropy
// data by looking for the next marker).
int JpegScans(const std::uint8_t* p, std::uint64_t n, int most) {
  int scans = 0;
  std::uint64_t i = 0;
  while (scans < most && i + 1 < n) {
    const void* mark = std::memchr(p + i, 0xFF, static_cast<std::size_t>(n - i));
    if (!mark) break;
    i = static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(mark) - p);
    if (i + 1 >= n) break;
    const std::uint8_t m = p[i + 1];
    // Stuffed bytes, fill bytes, restarts and the markers of no length.
    if (m == 0x00 || m == 0xFF || m == 0x01 || (m >= 0xD0 && m <= 0xD9)) {
      i += m == 0xFF ? 1 : 2;
      continue;
    }
    if (m == 0xDA) ++scans;
    if (i + 3 >= n) break;
    i += 2 + (static_cast<std::uint64_t>(p[i + 2]) << 8 | p[i + 3]);
  }
  return scans;
}

// JBIG's own header (20 bytes, its numbers big-endian) gives the planes and
// size of the bitmap its library allocates before decoding, and the library
// ends the process when that allocation fails. libtiff writes one plane of
// the strip's width and rows; a header that says otherwise only fails its
// strip (libtiff takes no more than the strip's bytes), so it is let through
// while its bitmap is no larger than the strip's decoded bytes, or a
// megabyte. libtiff stores the bytes bit-reversed in a file of the default
// fill order (most significant bit first) and reverses them again before
// its library reads them.
constexpr std::uint64_t kJbigBitmapFloor = 1u << 20;

bool JbigHeaderFits(const std::uint8_t* p, std::uint64_t n, bool reversed, const TiffLayout& layout) {
  if (n < 20) return true;  // the library allocates nothing before it has the whole header
  std::uint8_t h[20];
  for (int i = 0; i < 20; ++i) {
    std::uint8_t b = p[i];
    if (reversed) {
      b = static_cast<std::uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
      b = static_cast<std::uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
      b = static_cast<std::uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
    }
    h[i] = b;
  }
  auto word = [&](int at) {
    return static_cast<std::uint32_t>(h[at]) << 24 | static_cast<std::uint32_t>(h[at + 1]) << 16 |
           static_cast<std::uint32_t>(h[at + 2]) << 8 | h[at + 3];
  };
  const std::uint64_t planes = h[2], width = word(4), rows = word(8);
  if (planes == 0 || width == 0 || rows == 0) return true;  // refused by the library itself
  const std::uint64_t rowBytes = planes * ((width + 7) / 8);
  return rows <= std::max(layout.chunkBytes, kJbigBitmapFloor) / rowBytes;
}

// True when the strips or tiles, read from the handle that decodes them, cost
// what the picture may: the bytes libtiff copies out of the file for them,
// their codec's work, and their codec's own headers. Chunks whose data
// begins past the end of the file are not decoded, and cost nothing here.
bool TiffChunksWithinBounds(TIFF* tiff, const TiffLayout& layout, const std::vector<std::uint8_t>& bytes,
                            std::uint64_t pixels) {
  const std::uint16_t compression = layout.compression;
  const bool jpeg = compression == COMPRESSION_JPEG || compression == COMPRESSION_OJPEG;
  const bool jbig = compression == COMPRESSION_JBIG;
  const std::uint64_t chunkWork = TiffChunkWork(compression);
  std::uint16_t fillOrder = FILLORDER_MSB2LSB;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_FILLORDER, &fillOrder);
  const std::uint64_t size = bytes.size();
  // Chunks share data only in files made to be read many times over: twice
  // the file's bytes, and a little for small files.
  const std::uint64_t maxRead = 2 * size + (1u << 20);
  const std::uint64_t maxWork = std::max(kTiffWorkFloor, pixels / kTiffWorkPerPixelDivisor);
  std::uint64_t read = 0, work = 0;
  for (std::uint64_t i = 0; i < layout.count; ++i) {
    const auto chunk = static_cast<std::uint32_t>(i);
    const std::uint64_t offset = TIFFGetStrileOffset(tiff, chunk);
    std::uint64_t length = TIFFGetStrileByteCount(tiff, chunk);
    if (offset >= size || length == 0) continue;
    // libtiff reads no more than ten times a large chunk's decoded size, and
    // decodes nothing of a chunk that runs past the end of the file.
    if (length > (1u << 20)) length = std::min(length, layout.chunkBytes * 10 + 4096);
    const bool whole = length <= size - offset;
    length = std::min(length, size - offset);
    read += length;
    const std::uint8_t* data = bytes.data() + offset;
    work += chunkWork;
    if (jpeg) work += kJpegScanWork * static_cast<std::uint64_t>(JpegScans(data, length, kLibtiffJpegScans));
    if (read > maxRead || work > maxWork) return false;
    if (jbig && whole && !JbigHeaderFits(data, length, fillOrder == FILLORDER_MSB2LSB, layout)) return false;
  }
  return true;
}

bool DecodeTiff(const std::vector<std::uint8_t>& bytes, const ImageHeader& header, Image& out,
                const DecodeStop& stop) {
  SilenceLibtiff();
  TiffSource source{bytes.data(), bytes.size(), 0};
  // Only the first directory is read: the picture is the first image, and the
  // chain of directories after it is never walked. It is measured first with
  // its offsets and counts deferred, so that a file claiming millions of
  // strips is refused before libtiff loads their arrays.
  TiffLayout layout;
  TIFF* tiff = OpenTiff(source, "rmD");
  if (!tiff) return false;
  bool ok = TiffWithinBounds(tiff, header, layout);
  TIFFClose(tiff);
  if (!ok) return false;
  // Then decoded from a handle that loads them as it opens, as SDL_image's
  // did: a directory whose offsets or counts cannot be read (a wrong type, an
  // array outside the file) fails here as it failed there. It is measured
  // again, being the one that decodes.
  tiff = OpenTiff(source, "rm");
  if (!tiff) return false;
  TiffLayout decoding;
  ok = TiffWithinBounds(tiff, header, decoding) &&
       TiffChunksWithinBounds(tiff, decoding, bytes, static_cast<std::uint64_t>(header.width) * header.height) &&
       !stop() && SizeResult(header.width, header.height, out);
  // The reader writes A B G R words (R in the low byte) over the zeroed
  // pixels, top row first; parts it cannot read stay as they are, and the
  // picture is kept as SDL_image kept it.
  ok = ok && TIFFReadRGBAImageOriented(tiff, header.width, header.height, out.pixels.data(), ORIENTATION_TOPLEFT, 0);
  TIFFClose(tiff);
  if (!ok) return false;
  for (std::uint32_t& p : out.pixels) p = (p & 0xFF00FF00u) | (p & 0xFFu) << 16 | (p >> 16 & 0xFFu);
  return true;
}

}  // namespace

bool DecodeImage(const std::vector<std::uint8_t>& bytes, Image& out, const DecodeStop& stop) {
  out = Image();
  if (bytes.empty() || bytes.size() > 0x7FFFFFFF) return false;
  // The size comes from the header before any pixel is decoded: a file of a
  // few bytes may claim billions of pixels, and decoding those first would
  // hold gigabytes and stall the viewer for seconds.
  ImageHeader header;
  if (!ReadImageHeader(bytes.data(), bytes.size(), header) || !ImageSizeAccepted(header)) return false;
  bool ok = false;
  // The decoder of the format whose header was read, and no other.
  switch (header.format) {
    case ImageFormat::Png: ok = DecodePng(bytes, out, stop); break;
    case ImageFormat::Jpeg: ok = DecodeJpeg(bytes, out, stop); break;
    case ImageFormat::Tiff: ok = DecodeTiff(bytes, header, out, stop); break;
  }
  if (!ok) {
    out = Image();
    return false;
  }
  bool alpha = false;
  for (std::size_t i = 0; i < out.pixels.size() && !alpha; ++i) alpha = (out.pixels[i] >> 24) != 255;
  out.hasAlpha = alpha;
  return true;
}

}  // namespace platform
