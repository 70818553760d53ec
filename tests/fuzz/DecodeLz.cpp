// Fuzzes the LZ decoder: any stream, an output sized from its header (capped)
// or smaller than it claims, with vectors of 16, 32 or 64 bytes (as far as the
// CPU has them).
#include <cstdint>
#include <vector>

#include "fileaccess/ArchiveInternal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool shortOutput = data[0] & 1;
  LimitLzVectorBytes(16 << ((data[0] >> 1) % 3));
  const std::uint8_t* stream = data + 1;
  const std::size_t streamSize = size - 1;
  std::uint32_t decoded = DecodeLz(stream, streamSize, nullptr, 0);
  std::size_t capacity = decoded > (1u << 20) ? (1u << 20) : decoded;
  if (shortOutput && capacity > 0) capacity /= 2;
  std::vector<std::uint8_t> out(capacity);
  bool complete = false;
  DecodeLz(stream, streamSize, out.data(), out.size(), &complete);
  return 0;
}
