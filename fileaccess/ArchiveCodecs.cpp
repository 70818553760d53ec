// The two codecs of ".DXA" archives: byte-oriented LZ77 and static Huffman.
// Both are fed damaged or hostile streams: every read is checked against the
// stream's size and every write against the output's capacity.
#include <cstring>

#include "fileaccess/ArchiveInternal.h"

std::uint32_t DecodeLz(const void* stream, std::size_t streamSize, void* output, std::size_t outputCapacity,
                       bool* complete) {
  if (complete) *complete = false;
  const auto* in = static_cast<const std::uint8_t*>(stream);
  if (!in || streamSize < 9) return 0;
  const std::uint32_t decoded = in[0] | (in[1] << 8) | (in[2] << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
  const std::uint32_t stored = in[4] | (in[5] << 8) | (in[6] << 16) | (static_cast<std::uint32_t>(in[7]) << 24);
  const std::uint8_t escape = in[8];
  if (!output) {
    if (complete) *complete = true;
    return decoded;
  }
  auto* out = static_cast<std::uint8_t*>(output);
  bool ok = stored >= 9 && stored <= streamSize && decoded <= outputCapacity;
  const std::size_t end = stored < 9 ? 9 : std::min<std::size_t>(stored, streamSize);
  const std::size_t limit = std::min<std::size_t>(decoded, outputCapacity);
  std::size_t pos = 9, o = 0;
  std::size_t previousDistance = 0;
  while (pos < end) {
    const std::uint8_t b = in[pos++];
    if (b != escape) {
      if (o >= limit) { ok = false; break; }
      out[o++] = b;
      continue;
    }
    if (pos >= end) { ok = false; break; }
    std::uint8_t c = in[pos++];
    if (c == escape) {
      if (o >= limit) { ok = false; break; }
      out[o++] = escape;
      continue;
    }
    if (c > escape) --c;
    std::size_t length = c >> 3;
    if (c & 4) {
      if (pos >= end) { ok = false; break; }
      length |= static_cast<std::size_t>(in[pos++]) << 5;
    }
    length += 4;
    std::size_t distance;
    const int distanceBytes = (c & 3) + 1;
    if (distanceBytes == 4) {
      distance = previousDistance + 1;
    } else {
      if (end - pos < static_cast<std::size_t>(distanceBytes)) { ok = false; break; }
      std::size_t field = 0;
      for (int i = 0; i < distanceBytes; ++i) field |= static_cast<std::size_t>(in[pos + i]) << (8 * i);
      pos += distanceBytes;
      distance = field + 1;
    }
    previousDistance = distance;
    if (distance > o || length > limit - o) { ok = false; break; }
    std::uint8_t* d = out + o;
    if (distance >= length) {
      std::memcpy(d, d - distance, length);
    } else {
      // Copy the last `distance` bytes once, then double the copied run.
      std::memcpy(d, d - distance, distance);
      std::size_t done = distance;
      while (done < length) {
        std::size_t n = std::min(done, length - done);
        std::memcpy(d + done, d, n);
        done += n;
      }
    }
    o += length;
  }
  if (o != decoded) ok = false;
  if (o < limit) std::memset(out + o, 0, limit - o);
  if (complete) *complete = ok;
  return decoded;
}

namespace {

struct HuffmanNode {
  std::uint64_t weight;
  int parent;
  int child[2];
};

// Reads header bits, most significant first.
struct HeaderBits {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t bit = 0;
  bool overrun = false;
  std::uint64_t Take(int count) {
    std::uint64_t v = 0;
    for (int i = 0; i < count; ++i) {
      if (bit >= size * 8) {
        overrun = true;
        return 0;
      }
      v = (v << 1) | ((data[bit >> 3] >> (7 - (bit & 7))) & 1);
      ++bit;
    }
    return v;
  }
};

}  // namespace

// Builds the code tree the writer built from the 256 weights: nodes 0-255 are
// the byte values, 256-510 joined in index order, each from the two parentless
// nodes of least weight (lowest index first on ties); 510 is the root.
namespace {
void BuildHuffmanTree(const std::uint16_t weights[256], HuffmanNode nodes[511]) {
  for (int i = 0; i < 511; ++i) nodes[i] = HuffmanNode{i < 256 ? weights[i] : 0u, -1, {-1, -1}};
  for (int n = 256; n < 511; ++n) {
    int first = -1, second = -1;
    for (int i = 0; i < n; ++i) {
      if (nodes[i].parent != -1) continue;
      if (first == -1 || nodes[i].weight < nodes[first].weight) {
        second = first;
        first = i;
      } else if (second == -1 || nodes[i].weight < nodes[second].weight) {
        second = i;
      }
    }
    nodes[n].weight = nodes[first].weight + nodes[second].weight;
    nodes[n].child[0] = first;
    nodes[n].child[1] = second;
    nodes[first].parent = n;
    nodes[second].parent = n;
  }
}
}  // namespace

std::uint64_t DecodeHuffman(const void* stream, std::size_t streamSize, void* output, std::size_t outputCapacity,
                            bool* complete) {
  if (complete) *complete = false;
  if (!stream) return 0;
  HeaderBits bits{static_cast<const std::uint8_t*>(stream), streamSize};
  const int a = static_cast<int>(bits.Take(6));
  const std::uint64_t decoded = bits.Take(a + 1);
  const int b = static_cast<int>(bits.Take(6));
  bits.Take(b + 1);  // the coded size, not needed
  std::uint16_t weights[256];
  weights[0] = static_cast<std::uint16_t>(bits.Take((static_cast<int>(bits.Take(3)) + 1) * 2));
  for (int i = 1; i < 256; ++i) {
    const int w = static_cast<int>(bits.Take(3));
    const bool minus = bits.Take(1) != 0;
    const auto d = static_cast<std::uint16_t>(bits.Take((w + 1) * 2));
    weights[i] = static_cast<std::uint16_t>(minus ? weights[i - 1] - d : weights[i - 1] + d);
  }
  if (bits.overrun) return 0;
  if (!output) {
    if (complete) *complete = true;
    return decoded;
  }
  auto* out = static_cast<std::uint8_t*>(output);
  const std::size_t limit = decoded < outputCapacity ? static_cast<std::size_t>(decoded) : outputCapacity;
  bool ok = decoded <= outputCapacity;

  HuffmanNode nodes[511];
  BuildHuffmanTree(weights, nodes);
  // The fast table: the node that each 9-bit value reaches from the root
  // (bits taken least significant first), stopping at a leaf, and its depth.
  std::uint16_t tableNode[512];
  std::uint8_t tableDepth[512];
  for (int v = 0; v < 512; ++v) {
    int node = 510, depth = 0;
    while (node >= 256 && depth < 9) node = nodes[node].child[(v >> depth++) & 1];
    tableNode[v] = static_cast<std::uint16_t>(node);
    tableDepth[v] = static_cast<std::uint8_t>(depth);
  }

  const std::uint8_t* payload = static_cast<const std::uint8_t*>(stream) + (bits.bit + 7) / 8;
  const std::size_t payloadSize = streamSize - (bits.bit + 7) / 8;
  // Payload bits, least significant first, through a 64-bit window that is
  // refilled only from bytes inside the payload.
  std::uint64_t window = 0;
  int have = 0;
  std::size_t next = 0;
  auto refill = [&] {
    if (next + 8 <= payloadSize) {
      std::uint64_t word = 0;
      for (int i = 0; i < 8; ++i) word |= static_cast<std::uint64_t>(payload[next + i]) << (8 * i);
      window |= word << have;
      next += static_cast<std::size_t>((63 - have) >> 3);
      have |= 56;
    } else {
      while (have <= 56 && next < payloadSize) {
        window |= static_cast<std::uint64_t>(payload[next++]) << have;
        have += 8;
      }
    }
  };
  std::size_t o = 0;
  while (o < limit) {
    if (have < 9) refill();
    int node = 510;
    if (have >= 9) {
      const unsigned v = static_cast<unsigned>(window & 0x1FF);
      node = tableNode[v];
      window >>= tableDepth[v];
      have -= tableDepth[v];
    }
    while (node >= 256) {
      if (have == 0) {
        refill();
        if (have == 0) break;
      }
      node = nodes[node].child[window & 1];
      window >>= 1;
      --have;
    }
    if (node >= 256) {  // the payload ended inside a code
      ok = false;
      break;
    }
    out[o++] = static_cast<std::uint8_t>(node);
  }
  if (o < limit) std::memset(out + o, 0, limit - o);
  if (complete) *complete = ok && o == decoded;
  return decoded;
}
