// The format and size of an image file, read from its header before anything
// is decoded, so that a picture too large to hold is refused for the cost of
// reading a few bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform {

enum class ImageFormat { Png, Jpeg, Tiff };

struct ImageHeader {
  ImageFormat format = ImageFormat::Png;
  std::uint32_t width = 0, height = 0;
};

// Reads the dimensions that the decoder of the file's format will use: a PNG's
// IHDR, a JPEG's first frame header, a TIFF's (or BigTIFF's) first directory.
// False when the bytes are none of these formats, or the header is cut short,
// points outside the bytes or gives a zero size; for a PNG also when any chunk
// up to IEND runs past the end of the bytes (a file cut short).
bool ReadImageHeader(const std::uint8_t* data, std::size_t size, ImageHeader& out);

// The same from the first bytes of a longer file: a PNG's chunks past IHDR are
// not walked (the decoder's own check reads them all). False when the size is
// not within these bytes.
bool ReadImageHeaderFromHead(const std::uint8_t* data, std::size_t size, ImageHeader& out);

// Reads n bytes of a file at pos into the buffer; the bytes read.
using ImageFileReader = std::function<std::size_t(std::uint64_t pos, std::uint8_t* buffer, std::size_t n)>;

// The same as ReadImageHeaderFromHead of a file's whole bytes, reading only
// what the header takes (a TIFF's first directory wherever it lies, a JPEG's
// markers up to its first frame header) through a few kilobytes at a time.
// False also when the file does not give the bytes its size promised.
bool ReadImageHeaderFromFile(const ImageFileReader& read, std::uint64_t size, ImageHeader& out);

// The largest image the viewer decodes, in pixels: 16 Mi pixels (4096 x 4096,
// 64 MB decoded). The largest picture the program's data calls for is a full
// chip sheet of 1200 cells of 64 x 64 pixels (4.9 Mi pixels); the screen
// itself is 640 x 480. A pixel count rather than a side length, so that tall
// sheets of map chips stay loadable.
constexpr std::uint64_t kMaxImagePixels = 4096ull * 4096ull;

// The largest picture file the viewer reads, 288 MiB: the most stored pixel
// data a picture within the pixel limit takes in any format it decodes (a
// TIFF's strips or tiles hold up to 256 MiB stored uncompressed, four 16-bit
// samples a pixel with tiles overhanging the edges; an uncompressed 16-bit
// RGBA PNG 144 MiB; a JPEG of noise at the finest quality far less), and
// 32 MiB for directories and metadata. A larger file is refused from its
// size, before any of it is read.
constexpr std::int64_t kMaxPictureFileBytes = static_cast<std::int64_t>(kMaxImagePixels * 8 * 2) + (32LL << 20);

// True when the header names a size the viewer will decode.
inline bool ImageSizeAccepted(const ImageHeader& h) {
  return h.width > 0 && h.height > 0 && static_cast<std::uint64_t>(h.width) * h.height <= kMaxImagePixels;
}

}  // namespace platform
