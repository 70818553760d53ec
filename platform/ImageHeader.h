// The format and size of an image file, read from its header before anything
// is decoded, so that a picture too large to hold is refused for the cost of
// reading a few bytes.
#pragma once

#include <cstddef>
#include <cstdint>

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

// The largest image the viewer decodes, in pixels: 16 Mi pixels (4096 x 4096,
// 64 MB decoded). The largest picture the program's data calls for is a full
// chip sheet of 1200 cells of 64 x 64 pixels (4.9 Mi pixels); the screen
// itself is 640 x 480. A pixel count rather than a side length, so that tall
// sheets of map chips stay loadable.
constexpr std::uint64_t kMaxImagePixels = 4096ull * 4096ull;

// True when the header names a size the viewer will decode.
inline bool ImageSizeAccepted(const ImageHeader& h) {
  return h.width > 0 && h.height > 0 && static_cast<std::uint64_t>(h.width) * h.height <= kMaxImagePixels;
}

}  // namespace platform
