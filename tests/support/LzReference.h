// The LZ format of the archives read one byte at a time, as plainly as it can
// be: what the decoder must give for any stream and any output size. The
// codec tests and the LZ fuzz target compare every vector width with it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvtest {

// Decodes `stream` into at most `capacity` bytes. Returns the output as the
// decoder leaves it: min(decoded size, capacity) bytes, those not produced
// zeroed. *complete tells whether the whole stream decoded to exactly its
// declared size within both buffers; *produced, when given, how many bytes
// the items yielded before the end or the first broken limit.
inline std::string ReferenceLz(std::string_view stream, std::size_t capacity, bool* complete,
                               std::size_t* produced = nullptr) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(stream[i]); };
  *complete = false;
  if (produced) *produced = 0;
  if (stream.size() < 9) return "";
  std::uint32_t decoded = 0, stored = 0;
  for (std::size_t i = 4; i-- > 0;) decoded = decoded << 8 | byte(i);
  for (std::size_t i = 8; i-- > 4;) stored = stored << 8 | byte(i);
  const std::uint8_t escape = byte(8);
  const std::size_t limit = std::min<std::size_t>(decoded, capacity);
  const std::size_t end = std::min<std::size_t>(std::max<std::uint32_t>(stored, 9), stream.size());
  bool ok = stored >= 9 && stored <= stream.size() && decoded <= capacity;
  std::string out;
  out.reserve(limit);
  std::size_t pos = 9, previousDistance = 0;
  while (pos < end) {
    const std::uint8_t b = byte(pos++);
    if (b != escape || (pos < end && byte(pos) == escape)) {
      if (b == escape) ++pos;
      if (out.size() >= limit) {
        ok = false;
        break;
      }
      out += static_cast<char>(b);
      continue;
    }
    if (pos >= end) {
      ok = false;
      break;
    }
    unsigned c = byte(pos++);
    if (c > escape) --c;
    std::size_t length = c >> 3;
    if (c & 4) {
      if (pos >= end) {
        ok = false;
        break;
      }
      length |= static_cast<std::size_t>(byte(pos++)) << 5;
    }
    length += 4;
    std::size_t distance = previousDistance + 1;
    if ((c & 3) != 3) {
      const unsigned count = (c & 3) + 1;
      if (end - pos < count) {
        ok = false;
        break;
      }
      std::size_t field = 0;
      for (unsigned i = 0; i < count; ++i) field |= static_cast<std::size_t>(byte(pos++)) << (8 * i);
      distance = field + 1;
    }
    previousDistance = distance;
    if (distance > out.size() || length > limit - out.size()) {
      ok = false;
      break;
    }
    for (std::size_t i = 0; i < length; ++i) out += out[out.size() - distance];
  }
  if (out.size() != decoded) ok = false;
  if (produced) *produced = out.size();
  out.resize(limit, '\0');
  *complete = ok;
  return out;
}

}  // namespace qvtest
