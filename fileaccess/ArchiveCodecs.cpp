// The two codecs of ".DXA" archives: byte-oriented LZ77 and static Huffman.
// Both are fed damaged or hostile streams: every read is checked against the
// stream's size and every write against the output's capacity. The fast paths
// read and write whole 16-byte blocks, and run only while both buffers have
// that much room left; the last bytes of either go one at a time.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "fileaccess/ArchiveInternal.h"

namespace {

std::uint64_t Load64Le(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

// Copies 16 bytes; source and destination may overlap only as a forward copy
// from at least 16 bytes back would allow.
inline void Copy16(std::uint8_t* d, const std::uint8_t* s) {
#if defined(__SSE2__)
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
#else
  std::uint8_t t[16];
  std::memcpy(t, s, 16);
  std::memcpy(d, t, 16);
#endif
}

inline void Copy8(std::uint8_t* d, const std::uint8_t* s) {
  std::uint64_t v;
  std::memcpy(&v, s, 8);
  std::memcpy(d, &v, 8);
}

// A match at a distance p below 8 starts with four single bytes; the source
// of the next four moves forward by kPeriodStep[p] (to bytes already
// written), then back by kPeriodBack[p], to lie a whole number of periods,
// 8 bytes or more, behind the output.
constexpr int kPeriodStep[8] = {0, 1, 2, 1, 0, 4, 4, 4};
constexpr int kPeriodBack[8] = {0, 0, 0, -1, -4, 1, 2, 3};

// Copies the literal bytes at `in` to `out` until the first escape byte,
// 16 at a time, while at least 16 bytes of each buffer remain; returns the
// number of bytes copied (the escape byte, if one was met, is not among them).
// Bytes past the escape are written too, into room that is still free.
inline std::size_t CopyLiterals(const std::uint8_t* in, std::size_t inLeft, std::uint8_t* out, std::size_t outLeft,
                                std::uint8_t escape) {
  // Runs in text are a few bytes: byte by byte at first (wide stores here
  // would overlap the short matches that read them back next), 16-byte blocks
  // once the run proves long.
  const std::size_t room = std::min(inLeft, outLeft);
  std::size_t n = 0;
  while (n < 16 && n < room && in[n] != escape) {
    out[n] = in[n];
    ++n;
  }
  if (n < 16) return n;
#if defined(__SSE2__)
  const __m128i e = _mm_set1_epi8(static_cast<char>(escape));
  while (inLeft - n >= 32 && outLeft - n >= 32) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + n));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + n + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n + 16), b);
    const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, e))) |
                       (static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, e))) << 16);
    if (m != 0) return n + static_cast<std::size_t>(__builtin_ctz(m));
    n += 32;
  }
  while (inLeft - n >= 16 && outLeft - n >= 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + n));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), a);
    const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, e)));
    if (m != 0) return n + static_cast<std::size_t>(__builtin_ctz(m));
    n += 16;
  }
#endif
  while (n < inLeft && n < outLeft && in[n] != escape) {
    out[n] = in[n];
    ++n;
  }
  return n;
}

}  // namespace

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
#if defined(__SSE2__)
  // The fast loop: while at least 32 bytes of input and 48 of output remain,
  // every literal block, item and match is read and written in whole words
  // without further checks. Anything it cannot take at once (a long match
  // near the output's end, a bad match) is left at `pos` for the careful
  // loop below, which also finishes the last bytes.
  if (end >= 32 + 9 && limit >= 48) {
    const __m128i e = _mm_set1_epi8(static_cast<char>(escape));
    const std::size_t inFast = end - 32, outFast = limit - 48;
    while (pos <= inFast && o <= outFast) {
      if (in[pos] != escape) {
        // Runs in text are a few bytes: byte by byte, on branches the CPU
        // predicts and runs ahead of (a position computed from a compare
        // mask would make each item wait for the one before). Long runs go
        // on in 16-byte blocks, the escape found by a byte compare.
        // A first block without an escape (data that does not compress)
        // goes straight on in blocks.
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + pos));
        std::size_t n = 0;
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(first, e)) == 0) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), first);
          n = 16;
        } else {
          do {
            out[o + n] = in[pos + n];
            ++n;
          } while (in[pos + n] != escape);  // an escape lies within the block
        }
        pos += n;
        o += n;
        if (n == 16) {
          unsigned m = 0;
          while (pos + 16 <= inFast && o + 16 <= outFast) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + pos));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + pos + 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), a);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o + 16), b);
            m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, e))) |
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, e))) << 16;
            if (m != 0) break;
            pos += 32;
            o += 32;
          }
          while (m == 0 && pos <= inFast && o <= outFast) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + pos));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), a);
            m = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, e)));
            if (m != 0) break;
            pos += 16;
            o += 16;
          }
          if (m == 0) continue;  // near an end: the careful loop goes on
          const unsigned skip = static_cast<unsigned>(__builtin_ctz(m));
          pos += skip;
          o += skip;
        }
      }
      // At an escape, at most 16 bytes past the fast bounds.
      // The escape, its code, the optional length byte and up to three
      // distance bytes all lie in one word.
      const std::uint64_t word = Load64Le(in + pos);
      unsigned c = static_cast<unsigned>(word >> 8) & 0xFF;
      if (c == escape) {
        out[o++] = escape;
        pos += 2;
        continue;
      }
      c -= c > escape ? 1u : 0u;
      const unsigned hasLengthByte = (c >> 2) & 1;
      const unsigned distanceCode = c & 3;
      const unsigned distanceBytes = (distanceCode + 1) & 3;  // 1, 2, 3, or 0 for code 3
      const std::size_t length = ((c >> 3) | (static_cast<std::size_t>(word >> 16 & 0xFF) << 5 &
                                              (0 - static_cast<std::size_t>(hasLengthByte)))) +
                                 4;
      const std::size_t field = (word >> (16 + 8 * hasLengthByte)) & ((std::uint64_t{1} << (8 * distanceBytes)) - 1);
      const std::size_t distance = distanceCode == 3 ? previousDistance + 1 : field + 1;
      // Room for the match and 15 bytes of block overrun.
      if (distance > o || o + length > limit - 16) break;  // the careful loop reads this item again
      previousDistance = distance;
      pos += 2 + hasLengthByte + distanceBytes;
      std::uint8_t* d = out + o;
      const std::uint8_t* s = d - distance;
      o += length;
      if (distance >= 16) {
        // Each block reads bytes written at least one block earlier.
        Copy16(d, s);
        Copy16(d + 16, s + 16);
        for (std::size_t i = 32; i < length; i += 16) Copy16(d + i, s + i);
      } else {
        // A short period: 8-byte steps once the source is at least 8 bytes
        // back. Below 8, the first 8 bytes are laid down in two halves and
        // the source moves back to a whole number of periods of 8 or more.
        const std::uint8_t* from = s;
        std::uint8_t* to = d;
        if (distance < 8) {
          to[0] = from[0];
          to[1] = from[1];
          to[2] = from[2];
          to[3] = from[3];
          from += kPeriodStep[distance];
          std::uint32_t half;
          std::memcpy(&half, from, 4);
          std::memcpy(to + 4, &half, 4);
          from -= kPeriodBack[distance];
        } else {
          Copy8(to, from);
          from += 8;
        }
        to += 8;
        for (std::uint8_t* const stop = d + length; to < stop; to += 8, from += 8) Copy8(to, from);
      }
    }
  }
#endif
  while (pos < end) {
    const std::size_t run = CopyLiterals(in + pos, end - pos, out + o, limit - o, escape);
    pos += run;
    o += run;
    if (pos >= end) break;
    std::size_t length, distance;
    if (end - pos >= 8 && in[pos] == escape) {
      // The escape, its code, the optional length byte and up to three
      // distance bytes all lie in one word: read them without branching.
      const std::uint64_t word = Load64Le(in + pos);
      unsigned c = static_cast<unsigned>(word >> 8) & 0xFF;
      if (c == escape) {
        if (o >= limit) {
          ok = false;
          break;
        }
        out[o++] = escape;
        pos += 2;
        continue;
      }
      c -= c > escape ? 1u : 0u;
      const unsigned hasLengthByte = (c >> 2) & 1;
      const unsigned distanceCode = c & 3;
      const unsigned distanceBytes = (distanceCode + 1) & 3;  // 1, 2, 3, or 0 for code 3
      length = ((c >> 3) |
                (static_cast<std::size_t>(word >> 16 & 0xFF) << 5 & (0 - static_cast<std::size_t>(hasLengthByte)))) +
               4;
      const std::size_t field = (word >> (16 + 8 * hasLengthByte)) & ((std::uint64_t{1} << (8 * distanceBytes)) - 1);
      distance = distanceCode == 3 ? previousDistance + 1 : field + 1;
      pos += 2 + hasLengthByte + distanceBytes;
    } else {
      const std::uint8_t b = in[pos++];
      if (b != escape) {  // a literal the block copy had no room for
        if (o >= limit) {
          ok = false;
          break;
        }
        out[o++] = b;
        continue;
      }
      if (pos >= end) {
        ok = false;
        break;
      }
      std::uint8_t c = in[pos++];
      if (c == escape) {
        if (o >= limit) {
          ok = false;
          break;
        }
        out[o++] = escape;
        continue;
      }
      if (c > escape) --c;
      length = c >> 3;
      if (c & 4) {
        if (pos >= end) {
          ok = false;
          break;
        }
        length |= static_cast<std::size_t>(in[pos++]) << 5;
      }
      length += 4;
      if ((c & 3) == 3) {
        distance = previousDistance + 1;
      } else {
        const unsigned distanceBytes = (c & 3) + 1u;
        if (end - pos < distanceBytes) {
          ok = false;
          break;
        }
        std::size_t field = in[pos];
        if (distanceBytes > 1) field |= static_cast<std::size_t>(in[pos + 1]) << 8;
        if (distanceBytes > 2) field |= static_cast<std::size_t>(in[pos + 2]) << 16;
        pos += distanceBytes;
        distance = field + 1;
      }
    }
    previousDistance = distance;
    if (distance > o || length > limit - o) {
      ok = false;
      break;
    }
    std::uint8_t* d = out + o;
    const std::uint8_t* s = d - distance;
    if (length <= 32 && limit - o - length >= 16) {
      // A short match with room for 15 bytes of overrun past it, which later
      // output overwrites: one or two 16-byte blocks.
      if (distance >= 16) {
        for (std::size_t i = 0; i < length; i += 16) Copy16(d + i, s + i);
      } else {
        // A short period: lay down its first 16 bytes one by one, then copy
        // blocks from the largest whole number of periods back (9 to 16).
        for (int i = 0; i < 16; ++i) d[i] = s[i];
        const std::size_t period = (16 / distance) * distance;
        for (std::size_t i = 16; i < length; i += period) Copy16(d + i, d + i - period);
      }
    } else if (distance >= length) {
      std::memcpy(d, s, length);
    } else {
      // Copy the last `distance` bytes once, then double the copied run.
      std::memcpy(d, s, distance);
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

// Reads header bits, most significant first, through a 64-bit window whose
// top bits come next. Past the end of the stream the window fills with zeros
// and the reader notes the overrun.
struct HeaderBits {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t next = 0;  // next byte to load
  std::uint64_t window = 0;
  int have = 0;           // bits in the window
  std::size_t taken = 0;  // bits taken so far

  bool Overrun() const { return taken > size * 8; }
  // At least 57 bits in the window (zeros past the end).
  void Refill() {
    if (next <= size && size - next >= 8) {
      window |= __builtin_bswap64(Load64Le(data + next)) >> have;
      next += static_cast<std::size_t>((63 - have) >> 3);
      have |= 56;
    } else {
      while (have <= 56) {
        if (next < size) window |= static_cast<std::uint64_t>(data[next]) << (56 - have);
        ++next;
        have += 8;
      }
    }
  }
  // The next `count` bits (at most 32) without taking them; needs have >= count.
  std::uint64_t Peek(int count) const { return count == 0 ? 0 : window >> (64 - count); }
  void Skip(int count) {
    window = count == 64 ? 0 : window << count;
    have -= count;
    taken += static_cast<std::size_t>(count);
  }
  std::uint64_t Take(int count) {  // count 0 to 64
    if (count > 32) {
      const std::uint64_t high = Take(count - 32);
      return (high << 32) | Take(32);
    }
    if (have < count) Refill();
    const std::uint64_t v = Peek(count);
    Skip(count);
    return v;
  }
};

constexpr int kRoot = 510;

// The set bits of a 16-bit value, from a table of bytes' (the baseline
// x86-64 lacks the instruction, and the table takes fewer steps than the
// arithmetic).
struct BitCounts {
  std::uint8_t of[256];
  constexpr BitCounts() : of{} {
    for (int i = 1; i < 256; ++i) of[i] = static_cast<std::uint8_t>(of[i >> 1] + (i & 1));
  }
};
constexpr BitCounts kBitCounts;

inline unsigned BitCount16(unsigned x) { return kBitCounts.of[x & 0xFF] + kBitCounts.of[(x >> 8) & 0xFF]; }

// The code tree the writer built from the 256 weights: nodes 0-255 are the
// byte values, 256-510 are joined in index order, each from the two
// parentless nodes of least weight, the lower index first on equal weights
// (as first child, side 0, then second child, side 1); 510 is the root.
//
// Joined weights never decrease from one join to the next, so the parentless
// nodes are two queues already in the order of that rule: the leaves sorted
// by weight then index, and the joined nodes in the order they were made.
// Each pick takes the lighter queue head, the leaf on equal weights (every
// leaf index is below every joined node's).
struct HuffmanTree {
  std::uint16_t child[511][2];
  // The bits that all the weights' codes take together: the sum of the
  // joined nodes' weights (each counts its leaves once per level below it).
  std::uint64_t totalBits;
  // The joined nodes 256 to 256 + zeroNodes - 1 hold only unused values;
  // the last of them is the root of all of them.
  int zeroNodes;
  std::uint64_t totalWeight;  // of the leaves

  void Build(const std::uint16_t weights[256]) {
    // Leaves by weight, then index. The unused byte values (weight 0, often
    // most of them) come first in index order; the others follow through a
    // stable radix sort, one pass per byte of weight that is in use.
    std::uint16_t order[257], used[256], byLow[256];
    int zeros = 0, others = 0;
    unsigned high = 0;
    std::uint64_t sum = 0;
    for (int i = 0; i < 256; ++i) {
      order[zeros] = static_cast<std::uint16_t>(i);
      used[others] = static_cast<std::uint16_t>(i);
      zeros += weights[i] == 0;
      others += weights[i] != 0;
      high |= weights[i] >> 8;
      sum += weights[i];
    }
    totalWeight = sum;
    std::uint16_t count[257];
    std::memset(count, 0, sizeof count);
    for (int i = 0; i < others; ++i) ++count[(weights[used[i]] & 0xFF) + 1];
    for (int i = 1; i < 256; ++i) count[i] += count[i - 1];
    std::uint16_t* lowSorted = high == 0 ? order + zeros : byLow;
    for (int i = 0; i < others; ++i) lowSorted[count[weights[used[i]] & 0xFF]++] = used[i];
    if (high != 0) {
      std::memset(count, 0, sizeof count);
      for (int i = 0; i < others; ++i) ++count[(weights[byLow[i]] >> 8) + 1];
      for (int i = 1; i < 256; ++i) count[i] += count[i - 1];
      for (int i = 0; i < others; ++i) order[zeros + count[weights[byLow[i]] >> 8]++] = byLow[i];
    }

    // The queue heads are compared without branches (the picks follow the
    // data); an empty queue's head is a sentinel of greatest weight.
    // weight[] holds the joined nodes' weights (the leaves' are in
    // sortedWeight, in queue order, from the first one the joins compare).
    std::uint64_t weight[512];
    weight[511] = ~std::uint64_t{0};
    order[256] = 511;
    std::uint64_t sortedWeight[257];
    sortedWeight[256] = ~std::uint64_t{0};
    for (int i = zeros >= 2 ? zeros : 0; i < 256; ++i) sortedWeight[i] = weights[order[i]];
    int leaf = 0, joined = 256, n = 256;
    // The unused values (weight 0) are joined first, among themselves, with
    // no comparison: every weight-0 node outweighs no other, and the leaves
    // win the ties, so they are taken in one queue, the unused leaves then
    // the joined nodes as they are made, two at a time, until one is left.
    // Small files leave most byte values unused.
    if (zeros >= 2) {
      for (int q = 0; q + 1 < zeros; q += 2, ++n) {
        weight[n] = 0;
        child[n][0] = order[q];
        child[n][1] = order[q + 1];
      }
      int q = zeros & ~1;
      if (zeros & 1) {  // the odd leaf out pairs with the first joined node
        weight[n] = 0;
        child[n][0] = order[q];
        child[n][1] = static_cast<std::uint16_t>(joined++);
        ++n;
      }
      for (; n < 256 + zeros - 1; ++n, joined += 2) {
        weight[n] = 0;
        child[n][0] = static_cast<std::uint16_t>(joined);
        child[n][1] = static_cast<std::uint16_t>(joined + 1);
      }
      leaf = zeros;
    }
    for (; n < 511; ++n) {
      weight[n] = ~std::uint64_t{0};
      int picked[2];
      std::uint64_t sum = 0;
      for (int& p : picked) {
        const int l = order[leaf];
        const std::uint64_t wl = sortedWeight[leaf], wj = weight[joined];
        const bool takeLeaf = wl <= wj;
        p = takeLeaf ? l : joined;
        sum += takeLeaf ? wl : wj;
        leaf += takeLeaf;
        joined += !takeLeaf;
      }
      weight[n] = sum;
      child[n][0] = static_cast<std::uint16_t>(picked[0]);
      child[n][1] = static_cast<std::uint16_t>(picked[1]);
    }
    totalBits = 0;
    for (int k = 256 + (zeros > 0 ? zeros - 1 : 0); k < 511; ++k) totalBits += weight[k];
    zeroNodes = zeros > 0 ? zeros - 1 : 0;
  }
};

// Payload bits, least significant first, through a 64-bit window that is
// refilled only from bytes inside the payload.
struct PayloadBits {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t next = 0;
  std::uint64_t window = 0;
  int have = 0;

  // At least 56 bits in the window; needs 8 payload bytes left.
  void RefillFast() {
    window |= Load64Le(data + next) << have;
    next += static_cast<std::size_t>((63 - have) >> 3);
    have |= 56;
  }
  void Refill() {
    if (size - next >= 8) {
      RefillFast();
    } else {
      while (have <= 56 && next < size) {
        window |= static_cast<std::uint64_t>(data[next++]) << have;
        have += 8;
      }
    }
  }
  void Drop(int n) {
    window >>= n;
    have -= n;
  }
  // Walks down from `node` one bit at a time to a leaf; -1 when the payload
  // ends first.
  int WalkToLeaf(const HuffmanTree& tree, int node) {
    while (node >= 256) {
      if (have == 0) {
        Refill();
        if (have == 0) return -1;
      }
      node = tree.child[node][window & 1];
      Drop(1);
    }
    return node;
  }
};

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
  // Each weight's place follows from the one before: the steps are kept
  // short (no checks a fixed-size field would need), and the last weight in
  // a local rather than read back.
  std::uint16_t previous = weights[0];
  for (int i = 1; i < 256; ++i) {
    // 3 bits w, the sign, then (w + 1) x 2 bits: at most 20 bits.
    if (bits.have < 20) bits.Refill();
    const std::uint64_t window = bits.window;
    const int used = static_cast<int>(window >> 61) * 2 + 6;  // 4 + (w + 1) x 2
    const bool minus = (window >> 60) & 1;
    const auto d = static_cast<std::uint16_t>((window << 4) >> (68 - used));
    bits.window = window << used;
    bits.have -= used;
    bits.taken += static_cast<std::size_t>(used);
    previous = static_cast<std::uint16_t>(minus ? previous - d : previous + d);
    weights[i] = previous;
  }
  if (bits.Overrun()) return 0;
  if (!output) {
    if (complete) *complete = true;
    return decoded;
  }
  auto* out = static_cast<std::uint8_t*>(output);
  const std::size_t limit = decoded < outputCapacity ? static_cast<std::size_t>(decoded) : outputCapacity;
  bool ok = decoded <= outputCapacity;

  HuffmanTree tree;
  tree.Build(weights);

  const std::uint64_t totalWeight = tree.totalWeight;
  const std::uint64_t totalBits = tree.totalBits;
  // The lookup tables cost their size to fill: small outputs get small ones.
  // Codes of 3 bits or less on average (maps) fill 8 symbols of a lookup
  // from 11 bits already; longer ones (text) gain from the 12th.
  const bool veryShort = totalBits <= 3 * totalWeight;
  const int K = limit >= 16384 ? (veryShort ? 11 : 12) : limit >= 4096 ? 11 : limit >= 1024 ? 10 : limit >= 512 ? 9 : 8;
  // Several codes a lookup pay for the larger table only where codes are
  // short: at most half the table's width on average (text, maps), not for
  // data that barely compresses (images, sound). Below 2 KiB only the single
  // table is made.
  const bool shortCodes = totalBits * 2 <= totalWeight * static_cast<std::uint64_t>(K);
  const bool multiTable = shortCodes && limit >= 2048;
  const unsigned mask = (1u << K) - 1;
  // single[v]: the node that the K bits v (least significant first) reach
  // from the root, stopping at a leaf; the node above bit 6, its depth (up to
  // 12) below, where a shift takes it as it is (x86 shifts mask the count to 6 bits).
  //
  // Filled from the root down in one pass (a parent's index is above its
  // children's): each leaf within K bits, and each node at depth K, covers
  // every v that starts with its code. Below depth K nothing is needed; a
  // node there is only marked as deep, so that its children are too.
  std::uint16_t single[1 << 12];
  {
    std::uint8_t depth[511];
    std::uint16_t code[511];  // sides from the root, first in bit 0
    depth[kRoot] = 0;
    code[kRoot] = 0;
    const int zeroRoot = 255 + tree.zeroNodes;
    for (int n = kRoot; n >= 256; --n) {
      const unsigned d = depth[n];
      const unsigned c0 = tree.child[n][0], c1 = tree.child[n][1];
      if (d >= static_cast<unsigned>(K)) {
        // The unused values' nodes, all below the last of them, need nothing
        // once that one is deep.
        if (n == zeroRoot) break;
        depth[c0] = depth[c1] = static_cast<std::uint8_t>(K);
        continue;
      }
      const unsigned below = d + 1;
      depth[c0] = depth[c1] = static_cast<std::uint8_t>(below);
      code[c0] = code[n];
      code[c1] = static_cast<std::uint16_t>(code[n] | 1u << d);
      if (c0 < 256 || below == static_cast<unsigned>(K)) {
        const auto entry = static_cast<std::uint16_t>(below | (c0 << 6));
        for (unsigned v = code[c0]; v <= mask; v += 1u << below) single[v] = entry;
      }
      if (c1 < 256 || below == static_cast<unsigned>(K)) {
        const auto entry = static_cast<std::uint16_t>(below | (c1 << 6));
        for (unsigned v = code[c1]; v <= mask; v += 1u << below) single[v] = entry;
      }
    }
  }
  // The whole codes, up to 8, that the K bits v spell in a row: symbols[v]
  // holds them, a byte each, first in the low byte; meta[v] the bits they
  // take (low 6 bits, so that a shift takes it as it is) and their number
  // above bit 8. A number 0: v leads to a code longer than K bits, continued
  // bit by bit from the node in symbols[v].
  //
  // Filled upwards without walking: v's first code (from the single table)
  // is followed by the codes of v >> length, an entry already made, as far
  // as they end within v's K bits. ends[v] marks where v's codes end (bit i:
  // a code ends after i bits), so the ones that fit are a mask away.
  std::uint64_t symbols[1 << 12];
  std::uint16_t meta[1 << 12];
  std::uint16_t ends[1 << 12];
  for (unsigned v = 0; multiTable && v <= mask; ++v) {
    const unsigned e1 = single[v];
    const unsigned s1 = e1 >> 6, l1 = e1 & 63;
    if (s1 >= 256) {
      symbols[v] = s1;
      meta[v] = static_cast<std::uint16_t>(K);
      ends[v] = 0;
      continue;
    }
    unsigned rest;
    std::uint64_t restSymbols;
    if (v == 0) {
      // All zeros: the same code again and again.
      rest = 0;
      for (unsigned at = l1; at + l1 <= static_cast<unsigned>(K); at += l1) rest |= 1u << at;
      restSymbols = 0x0101010101010101ull * s1;
    } else {
      rest = ends[v >> l1] & ((2u << (K - l1)) - 1);
      restSymbols = symbols[v >> l1];
    }
    unsigned codes = 1 + BitCount16(rest);
    while (codes > 8) {  // only where 1-bit codes run on
      rest &= ~(0x80000000u >> __builtin_clz(rest));
      --codes;
    }
    const unsigned e = (1u << l1) | (rest << l1);
    ends[v] = static_cast<std::uint16_t>(e);
    symbols[v] = s1 | restSymbols << 8;
    meta[v] = static_cast<std::uint16_t>((31 - __builtin_clz(e)) | codes << 8);
  }

  const std::size_t headerBytes = (bits.taken + 7) / 8;
  PayloadBits in{static_cast<const std::uint8_t*>(stream) + headerBytes, streamSize - headerBytes};
  std::size_t o = 0;
  bool ended = false;
  // While 8 payload bytes and 32 output bytes remain: refill to 56 bits, then
  // four lookups of at most 12 bits each, each storing 8 bytes of symbols.
  // The window lives in locals here, so that it stays in registers.
  if (multiTable) {
    const std::uint8_t* const data = in.data;
    const std::size_t size = in.size;
    std::size_t next = in.next;
    std::uint64_t window = in.window;
    int have = in.have;
    while (size - next >= 8 && limit - o >= 32) {
      window |= Load64Le(data + next) << have;
      next += static_cast<std::size_t>((63 - have) >> 3);
      have |= 56;
      unsigned m = 0;
      for (int i = 0; i < 4; ++i) {
        const unsigned v = static_cast<unsigned>(window) & mask;
        m = meta[v];
        if ((m >> 8) == 0) break;
        const std::uint64_t sy = symbols[v];
        std::memcpy(out + o, &sy, 8);
        o += m >> 8;
        window >>= (m & 63);
        have -= static_cast<int>(m & 63);
      }
      if ((m >> 8) == 0) {
        // A code longer than the table: on from its node, bit by bit.
        in.next = next;
        in.window = window;
        in.have = have;
        const unsigned v = static_cast<unsigned>(window) & mask;
        in.Drop(K);
        const int leaf = in.WalkToLeaf(tree, static_cast<int>(symbols[v]));
        if (leaf < 0) {
          ended = true;
          break;
        }
        out[o++] = static_cast<std::uint8_t>(leaf);
        next = in.next;
        window = in.window;
        have = in.have;
      }
    }
    in.next = next;
    in.window = window;
    in.have = have;
  }
  // Otherwise the single table, one symbol a lookup.
  if (!multiTable) {
    const std::uint8_t* const data = in.data;
    const std::size_t size = in.size;
    std::size_t next = in.next;
    std::uint64_t window = in.window;
    int have = in.have;
    while (size - next >= 8 && limit - o >= 4) {
      window |= Load64Le(data + next) << have;
      next += static_cast<std::size_t>((63 - have) >> 3);
      have |= 56;
      unsigned e = 0;
      for (int i = 0; i < 4; ++i) {
        e = single[static_cast<unsigned>(window) & mask];
        if (e >= 256 << 6) break;
        out[o++] = static_cast<std::uint8_t>(e >> 6);
        window >>= (e & 63);
        have -= static_cast<int>(e & 63);
      }
      if (e >= 256 << 6) {
        in.next = next;
        in.window = window;
        in.have = have;
        in.Drop(static_cast<int>(e & 63));
        const int leaf = in.WalkToLeaf(tree, static_cast<int>(e >> 6));
        if (leaf < 0) {
          ended = true;
          break;
        }
        out[o++] = static_cast<std::uint8_t>(leaf);
        next = in.next;
        window = in.window;
        have = in.have;
      }
    }
    in.next = next;
    in.window = window;
    in.have = have;
  }
  // The rest one symbol at a time: a lookup while the window holds the
  // symbol's whole code, else bit by bit from the root.
  while (!ended && o < limit) {
    if (in.have < K) in.Refill();
    const unsigned e = single[in.window & mask];
    int node = kRoot;
    if (static_cast<int>(e & 63) <= in.have) {
      node = static_cast<int>(e >> 6);
      in.Drop(static_cast<int>(e & 63));
    }
    node = in.WalkToLeaf(tree, node);
    if (node < 0) break;  // the payload ended inside a code
    out[o++] = static_cast<std::uint8_t>(node);
  }
  if (o != limit) ok = false;
  if (o < limit) std::memset(out + o, 0, limit - o);
  if (complete) *complete = ok && o == decoded;
  return decoded;
}
