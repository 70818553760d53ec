// The static Huffman codec of ".DXA" archives: 256 weights in a header, the
// code tree the writer built from them, then the payload's codes. It is fed
// damaged or hostile streams: the header's reads stop at the stream's end,
// the payload's bits are read only from inside the stream, and no more than
// the output's capacity is ever written.
#include <cstring>

#include "fileaccess/ArchiveInternal.h"

namespace {

using archive_detail::Le64;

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
  [[gnu::always_inline]] void Refill() {
    if (next <= size && size - next >= 8) {
      window |= __builtin_bswap64(Le64(data + next)) >> have;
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

// The set bits of each 12-bit value (the baseline x86-64 lacks the
// instruction, and one load takes fewer steps than the arithmetic).
struct BitCounts {
  std::uint8_t of[4096];
  constexpr BitCounts() : of{} {
    for (int i = 1; i < 4096; ++i) of[i] = static_cast<std::uint8_t>(of[i >> 1] + (i & 1));
  }
};
constexpr BitCounts kBitCounts;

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

  [[gnu::always_inline]] void Build(const std::uint16_t weights[256]) {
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
  const std::uint8_t* data;  // the payload's first byte
  const std::uint8_t* end;   // one past its last
  const std::uint8_t* next;  // the next byte to load
  std::uint64_t window = 0;
  int have = 0;

  // At least 56 bits in the window; needs 8 payload bytes left.
  [[gnu::always_inline]] void RefillFast() {
    window |= Le64(next) << have;
    next += (63 - have) >> 3;
    have |= 56;
  }
  [[gnu::always_inline]] void Refill() {
    if (end - next >= 8) {
      RefillFast();
    } else {
      while (have <= 56 && next < end) {
        window |= static_cast<std::uint64_t>(*next++) << have;
        have += 8;
      }
    }
  }
  void Drop(int n) {
    window >>= n;
    have -= n;
  }
  // Bits taken from the payload's start.
  std::uint64_t Consumed() const {
    return static_cast<std::uint64_t>(next - data) * 8 - static_cast<std::uint64_t>(have);
  }
  // Walks down from `node` one bit at a time to a leaf; -1 when the payload
  // ends first.
  [[gnu::always_inline]] int WalkToLeaf(const HuffmanTree& tree, int node) {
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

// What the payload is decoded with: the tree, and the lookup tables made
// from it for `bits`-bit windows (see Decode for their entries).
struct Tables {
  const HuffmanTree* tree;
  int bits;
  unsigned mask;
  const std::uint16_t* single;
  const std::uint64_t* symbols;  // with info: several codes a lookup; null for single codes only
  const std::uint32_t* info;
};

// One code, with nothing assumed of what is left of the payload: a lookup
// while the window holds the whole code, else bit by bit from the root.
// -1 when the payload ends inside the code.
[[gnu::always_inline]] inline int DecodeOne(const Tables& t, PayloadBits& in) {
  if (in.have < t.bits) in.Refill();
  const unsigned e = t.single[in.window & t.mask];
  int node = kRoot;
  if (static_cast<int>(e & 63) <= in.have) {
    node = static_cast<int>(e >> 6);
    in.Drop(static_cast<int>(e & 63));
  }
  return in.WalkToLeaf(*t.tree, node);
}

// The code boundaries a reader has passed, as bits counted from where it
// started (bit 0: the start itself), over a span of kBits.
struct Marks {
  static constexpr std::uint64_t kBits = 16384;
  std::uint64_t start;
  std::uint64_t word[kBits / 64];

  explicit Marks(std::uint64_t at) : start(at), word{1} {}
  // `at` within the span.
  void Set(std::uint64_t at) {
    const std::uint64_t d = at - start;
    word[d >> 6] |= std::uint64_t{1} << (d & 63);
  }
  bool Has(std::uint64_t at) const {
    const std::uint64_t d = at - start;
    return at >= start && d < kBits && (word[d >> 6] >> (d & 63) & 1);
  }
  // The codes that end by `at`, within the span.
  std::size_t CodesTo(std::uint64_t at) const {
    const std::uint64_t d = at - start;
    std::size_t codes = 0;
    for (std::uint64_t i = 0; i < d >> 6; ++i) codes += static_cast<std::size_t>(__builtin_popcountll(word[i]));
    const std::uint64_t last = word[d >> 6] & (~std::uint64_t{0} >> (63 - (d & 63)));
    return codes + static_cast<std::size_t>(__builtin_popcountll(last)) - 1;
  }
};

// The room a block needs at the output: four 8-byte stores of codes, or four
// single bytes.
template <bool kMulti>
constexpr std::size_t kBlockRoom = kMulti ? 32 : 4;

// One block of codes: a refill to 56 bits, then up to four lookups of at most
// 12 bits each; a code longer than the table goes on bit by bit from the
// node the lookup reached. Needs 8 payload bytes left and kBlockRoom bytes of
// room at `o`, where it writes. False when the payload ended inside a code.
template <bool kMulti>
[[gnu::always_inline]] inline bool DecodeBlock(const Tables& t, PayloadBits& in, std::uint8_t*& o,
                                               Marks* marks = nullptr) {
  in.RefillFast();
  std::uint64_t window = in.window;
  int have = in.have;
  int node = -1, drop = 0;
  for (int i = 0; i < 4; ++i) {
    const unsigned v = static_cast<unsigned>(window) & t.mask;
    if constexpr (kMulti) {
      const unsigned m = t.info[v];
      if (m < 1u << 28) {
        node = static_cast<int>(t.symbols[v]);
        drop = t.bits;
        break;
      }
      const std::uint64_t codes = t.symbols[v];
      std::memcpy(o, &codes, 8);
      o += m >> 28;
      window >>= (m & 63);
      have -= static_cast<int>(m & 63);
    } else {
      const unsigned e = t.single[v];
      if (e >= 256 << 6) {
        node = static_cast<int>(e >> 6);
        drop = static_cast<int>(e & 63);
        break;
      }
      *o++ = static_cast<std::uint8_t>(e >> 6);
      window >>= (e & 63);
      have -= static_cast<int>(e & 63);
      if (marks) marks->Set(static_cast<std::uint64_t>(in.next - in.data) * 8 - static_cast<std::uint64_t>(have));
    }
  }
  in.window = window;
  in.have = have;
  if (node < 0) return true;
  in.Drop(drop);
  const int leaf = in.WalkToLeaf(*t.tree, node);
  if (leaf < 0) return false;
  *o++ = static_cast<std::uint8_t>(leaf);
  if (marks) marks->Set(in.Consumed());
  return true;
}

// Each lookup waits for the one before it, as each code starts where the one
// before ended, so one reader leaves most of the processor idle. Two readers
// go side by side instead: the first from where decoding stands, the second
// from a byte near the middle of what is left (at most a scratch buffer's
// worth of codes ahead), into the scratch buffer. Codes fall into step again
// within a few codes: once the first reader ends a code where the second also
// ended one, both read the same codes from there, and the second reader's
// codes from that point on are the right ones. Where no such point comes among
// the boundaries the second reader marked, its work is dropped, and the first
// reader simply goes on.
//
// Short codes (text, maps) fall into step within a few dozen codes, which the
// second reader marks one at a time; codes of nearly one length (images,
// sound) keep their offset longer, and their blocks mark the boundaries of a
// whole span, a thousand codes and more.
constexpr std::size_t kScratch = 16384;
constexpr int kStepCodes = 64;

// Decodes the payload into `out` up to `limit` bytes; returns the bytes
// decoded, fewer than `limit` when the payload ended first.
//
// The tables and the readers are taken by value, and the loops' bounds are
// pointers worked out ahead: the stores of decoded bytes could otherwise
// alias them, and every lookup would read them from memory.
template <bool kMulti>
[[gnu::always_inline]] inline std::size_t DecodePayload(const Tables t, PayloadBits in, std::uint8_t* const out,
                                                        std::size_t limit) {
  constexpr std::size_t room = kBlockRoom<kMulti>;
  const std::uint64_t blockBits = 4 * static_cast<std::uint64_t>(t.bits);
  std::uint8_t* o = out;
  std::uint8_t* const outEnd = out + limit;
  const auto roomForBlock = [outEnd](const std::uint8_t* at) { return static_cast<std::size_t>(outEnd - at) >= room; };
  const auto size = static_cast<std::uint64_t>(in.end - in.data);
  // The second reader starts well before the payload's end, so that the first
  // never meets it (a code is at most 255 bits).
  const std::uint64_t pairedEnd = size > 64 ? (size - 64) * 8 : 0;
  // Bits a scratch buffer's worth of codes takes on average.
  const std::uint64_t scratchBits =
      t.tree->totalWeight == 0 ? 0 : (kScratch - room - kStepCodes) * t.tree->totalBits / t.tree->totalWeight;
  alignas(16) std::uint8_t scratch[kScratch];
  std::uint8_t* const scratchBlocksEnd = scratch + kScratch - room;
  for (int misses = 0; misses < 2;) {
    const std::uint64_t at = in.Consumed();
    if (at + 2048 > pairedEnd || outEnd - o < 4096) break;
    const auto splitByte = static_cast<std::size_t>((at + std::min((pairedEnd - at) / 2, scratchBits)) / 8);
    const std::uint64_t split = static_cast<std::uint64_t>(splitByte) * 8;
    if (split < at + 1024) break;
    PayloadBits second{in.data, in.end, in.data + splitByte};
    Marks marks(split);
    std::uint8_t* n = scratch;
    bool secondEnded = false;
    // The first reader's blocks end before the split while it has loaded no
    // byte past this one (the window never holds more than 63 bits).
    const std::uint8_t* const firstStop = in.data + (split - blockBits) / 8;
    const std::uint8_t* const secondStop = in.end - 8;
    const auto sideBySide = [&](Marks * marking, const std::uint8_t* marksStop) __attribute__((always_inline)) {
      while (!secondEnded && in.next <= firstStop && second.next <= secondStop && roomForBlock(o) &&
             n <= scratchBlocksEnd && second.next <= marksStop) {
        if (!DecodeBlock<kMulti>(t, in, o)) return false;
        secondEnded = !DecodeBlock<kMulti>(t, second, n, marking);
      }
      return true;
    };
    if (kMulti) {
      while (n < scratch + kStepCodes) {
        const int leaf = DecodeOne(t, second);
        if (leaf < 0) {
          secondEnded = true;
          break;
        }
        *n++ = static_cast<std::uint8_t>(leaf);
        marks.Set(second.Consumed());
      }
    } else {
      // A block and a long code take at most 4 x 12 + 255 bits.
      if (!sideBySide(&marks, in.data + (split + Marks::kBits - 512) / 8 - 8)) return o - out;
    }
    const std::uint64_t marked = second.Consumed();
    if (!sideBySide(nullptr, in.end)) return o - out;
    while (in.Consumed() + blockBits <= split && roomForBlock(o)) {
      if (!DecodeBlock<kMulti>(t, in, o)) return o - out;
    }
    // The first reader on one code at a time, to a boundary the second marked.
    bool met = false;
    while (o < outEnd && in.Consumed() <= marked) {
      if (marks.Has(in.Consumed())) {
        met = true;
        break;
      }
      const int leaf = DecodeOne(t, in);
      if (leaf < 0) return o - out;
      *o++ = static_cast<std::uint8_t>(leaf);
    }
    if (o >= outEnd) return o - out;
    if (!met) {
      ++misses;
      continue;
    }
    misses = 0;
    // The second reader's codes from there on follow on.
    const std::size_t k = marks.CodesTo(in.Consumed());
    const std::size_t take = std::min(static_cast<std::size_t>(n - scratch) - k, static_cast<std::size_t>(outEnd - o));
    std::memcpy(o, scratch + k, take);
    o += take;
    if (o >= outEnd || secondEnded) return o - out;
    in = second;
  }
  while (in.end - in.next >= 8 && roomForBlock(o)) {
    if (!DecodeBlock<kMulti>(t, in, o)) return o - out;
  }
  while (o < outEnd) {
    const int leaf = DecodeOne(t, in);
    if (leaf < 0) break;
    *o++ = static_cast<std::uint8_t>(leaf);
  }
  return o - out;
}

// The whole decoder, compiled once for each processor level below.
[[gnu::always_inline]] inline std::uint64_t Decode(const void* stream, std::size_t streamSize, void* output,
                                                   std::size_t outputCapacity, bool* complete) {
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

  HuffmanTree tree;
  tree.Build(weights);

  const std::uint64_t totalWeight = tree.totalWeight;
  const std::uint64_t totalBits = tree.totalBits;
  // The lookup tables cost their size to fill: small outputs get small ones.
  // Codes of 3 bits or less on average (maps) fill 8 symbols of a lookup
  // from 11 bits already; longer ones (text) gain from the 12th.
  const bool veryShort = totalBits <= 3 * totalWeight;
  const int tableBits = limit >= 16384  ? (veryShort ? 11 : 12)
                        : limit >= 4096 ? 11
                        : limit >= 1024 ? 10
                        : limit >= 512  ? 9
                                        : 8;
  // Several codes a lookup pay for the larger table only where codes are
  // short: at most half the table's width on average (text, maps), not for
  // data that barely compresses (images, sound). Below 2 KiB only the single
  // table is made.
  const bool shortCodes = totalBits * 2 <= totalWeight * static_cast<std::uint64_t>(tableBits);
  const bool multiTable = shortCodes && limit >= 2048;
  // Codes of nearly one length (images, sound) take 7 to 9 bits: a table of
  // single codes gains nothing from more than 10.
  const int K = multiTable ? tableBits : std::min(tableBits, 10);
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
  // holds them, a byte each, first in the low byte; info[v] the bits they
  // take (low 6 bits, so that a shift takes it as it is), where each ends
  // from bit 8 (bit 8 + i: a code ends after i bits), and their number in
  // the top 4 bits. A number 0: v leads to a code longer than K bits,
  // continued bit by bit from the node in symbols[v].
  //
  // Filled upwards without walking: v's first code (from the single table)
  // is followed by the codes of v >> length, an entry already made, as far
  // as they end within v's K bits: their ends are a mask away.
  std::uint64_t symbols[1 << 12];
  std::uint32_t info[1 << 12];
  if (multiTable) {
    // The ends of a following entry's codes that fit after a first code of
    // each length.
    unsigned fits[13];
    for (int l = 1; l <= K; ++l) fits[l] = (2u << (K - l)) - 1;
    for (unsigned v = 0; v <= mask; ++v) {
      const unsigned e1 = single[v];
      const unsigned s1 = e1 >> 6, l1 = e1 & 63;
      if (s1 >= 256) {
        symbols[v] = s1;
        info[v] = static_cast<std::uint32_t>(K);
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
        rest = (info[v >> l1] >> 8) & fits[l1];
        restSymbols = symbols[v >> l1];
      }
      unsigned codes = 1u + kBitCounts.of[rest];
      while (codes > 8) {  // only where 1-bit codes run on
        rest &= ~(0x80000000u >> __builtin_clz(rest));
        --codes;
      }
      const unsigned e = (1u << l1) | (rest << l1);
      symbols[v] = s1 | restSymbols << 8;
      info[v] = static_cast<std::uint32_t>(31 ^ __builtin_clz(e)) | e << 8 | codes << 28;
    }
  }

  const std::size_t headerBytes = (bits.taken + 7) / 8;
  const auto* const payload = static_cast<const std::uint8_t*>(stream) + headerBytes;
  const PayloadBits in{payload, payload + (streamSize - headerBytes), payload};
  const Tables tables{&tree, K, mask, single, multiTable ? symbols : nullptr, info};
  const std::size_t o =
      multiTable ? DecodePayload<true>(tables, in, out, limit) : DecodePayload<false>(tables, in, out, limit);
  if (o < limit) std::memset(out + o, 0, limit - o);
  // All D bytes decoded: then D is within the capacity too.
  if (complete) *complete = o == decoded;
  return decoded;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Processors since 2013 shift by a register's count in one step and count
// bits in one instruction; the decoder's loops are made of little else.
[[gnu::target("avx2,bmi,bmi2,popcnt")]] std::uint64_t DecodeWide(const void* stream, std::size_t streamSize,
                                                                 void* output, std::size_t outputCapacity,
                                                                 bool* complete) {
  return Decode(stream, streamSize, output, outputCapacity, complete);
}
#endif

}  // namespace

std::uint64_t DecodeHuffmanPortable(const void* stream, std::size_t streamSize, void* output,
                                    std::size_t outputCapacity, bool* complete) {
  return Decode(stream, streamSize, output, outputCapacity, complete);
}

std::uint64_t DecodeHuffman(const void* stream, std::size_t streamSize, void* output, std::size_t outputCapacity,
                            bool* complete) {
#if defined(__x86_64__) && defined(__GNUC__)
  static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
  if (wide) return DecodeWide(stream, streamSize, output, outputCapacity, complete);
#endif
  return DecodeHuffmanPortable(stream, streamSize, output, outputCapacity, complete);
}
