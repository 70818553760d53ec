// Fuzzes the Huffman decoder: any stream, an output sized from its header
// (capped) or smaller than it claims; the portable build must give the same
// bytes as the one picked for this processor.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fileaccess/ArchiveInternal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool shortOutput = data[0] & 1;
  const std::uint8_t* stream = data + 1;
  const std::size_t streamSize = size - 1;
  std::uint64_t decoded = DecodeHuffman(stream, streamSize, nullptr, 0);
  std::size_t capacity = decoded > (1u << 20) ? (1u << 20) : static_cast<std::size_t>(decoded);
  if (shortOutput && capacity > 0) capacity /= 2;
  std::vector<std::uint8_t> out(capacity);
  bool complete = false;
  DecodeHuffman(stream, streamSize, out.data(), out.size(), &complete);
  std::vector<std::uint8_t> portable(capacity);
  bool portableComplete = false;
  DecodeHuffmanPortable(stream, streamSize, portable.data(), portable.size(), &portableComplete);
  if (portable != out || portableComplete != complete) std::abort();
  return 0;
}
