// Fuzzes image loading from bytes: the header reader and, for headers it
// accepts, the decoders behind it. Whatever the bytes claim, a result is
// within the size limit and matches the header's size, and no decode may ask
// for more memory than that limit allows (run with -rss_limit_mb).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/ImageHeader.h"
#include "platform/Internal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::ImageHeader header;
  bool accepted = platform::ReadImageHeader(data, size, header) && platform::ImageSizeAccepted(header);
  std::vector<std::uint8_t> bytes(data, data + size);
  platform::Image image;
  if (!platform::DecodeImage(bytes, image)) return 0;
  if (!accepted) std::abort();  // decoded although the header was refused
  if (static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height) > platform::kMaxImagePixels ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
    std::abort();
  // The schedule of pictures counts what a picture holds by its header.
  if (static_cast<std::uint32_t>(image.width) != header.width || static_cast<std::uint32_t>(image.height) != header.height)
    std::abort();
  return 0;
}
