// The LZ77 codec of ".DXA" archives, byte-oriented: literal bytes, with an
// escape byte that introduces a match or an escaped literal. It is fed
// damaged or hostile streams: every read is checked against the stream's
// size and every write against the output's capacity. The fast paths read
// and write whole blocks, and run only while both buffers have that much
// room left; the last items are read one byte at a time, and their literals
// copied in blocks that stay inside both buffers. The fastest path,
// the block loop, is in LzBlockLoop.inc, built for SSE2, AVX2 and AVX-512.
#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "fileaccess/ArchiveInternal.h"

namespace {

using archive_detail::Le64;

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

// Completes a match at a distance below 16 whose first 16 bytes d[0, 16)
// are written: they repeat every whole number of periods up to 16. Long
// ones (runs of one colour in an image, silence in a sound) are written
// from a copy of those bytes; copying from bytes the match has just written
// made every step wait for the one before it to be stored. Writes whole
// blocks, up to 15 bytes past the match's end.
inline void RepeatShortPeriod(std::uint8_t* d, std::size_t distance, std::size_t length) {
  std::uint8_t period[16];
  std::memcpy(period, d, 16);
  const std::size_t step = 16 / distance * distance;
  for (std::size_t i = step; i < length; i += step) std::memcpy(d + i, period, 16);
}

// Copies a match of `length` bytes from `distance` bytes before d to d, in
// whole blocks: it may write up to 32 bytes from d, or 15 past the match's
// end when longer, into room that later output overwrites.
inline void CopyMatch(std::uint8_t* d, std::size_t distance, std::size_t length) {
  const std::uint8_t* s = d - distance;
  if (distance >= 16) {
    // Each block reads bytes written at least one block earlier.
    Copy16(d, s);
    Copy16(d + 16, s + 16);
    for (std::size_t i = 32; i < length; i += 16) Copy16(d + i, s + i);
  } else {
    // A short period: its first 16 bytes are laid down in 8-byte steps
    // once the source is at least 8 bytes back. Below 8, the first 8 bytes
    // are laid down in two halves and the source moves back to a whole
    // number of periods of 8 or more.
    const std::uint8_t* from = s;
    if (distance < 8) {
      d[0] = from[0];
      d[1] = from[1];
      d[2] = from[2];
      d[3] = from[3];
      from += kPeriodStep[distance];
      std::uint32_t half;
      std::memcpy(&half, from, 4);
      std::memcpy(d + 4, &half, 4);
      from -= kPeriodBack[distance];
    } else {
      Copy8(d, from);
      from += 8;
    }
    Copy8(d + 8, from);
    if (length > 16) RepeatShortPeriod(d, distance, length);
  }
}

// Where decoding stands: the next item in the stream, the output so far, and
// the distance of the last match.
struct LzCursor {
  std::size_t pos, o, previousDistance;
};

// Whether the item in the word read at an escape is an escaped escape: the
// escape byte twice, a literal escape byte.
inline bool IsEscapedEscape(std::uint64_t word, std::uint8_t escape) {
  return (static_cast<unsigned>(word >> 8) & 0xFF) == escape;
}

// A match item: its length, its distance, and the bytes it takes in the
// stream (the escape, its code, the optional length byte and up to three
// distance bytes, which all lie in the word read at the escape, so they are
// taken without branching). The code must not be an escaped escape.
struct LzMatch {
  std::size_t length, distance, size;
};

inline LzMatch ReadMatch(std::uint64_t word, std::uint8_t escape, std::size_t previousDistance) {
  unsigned c = static_cast<unsigned>(word >> 8) & 0xFF;
  c -= c > escape ? 1u : 0u;
  const unsigned hasLengthByte = (c >> 2) & 1;
  const unsigned distanceCode = c & 3;
  const unsigned distanceBytes = (distanceCode + 1) & 3;  // 1, 2, 3, or 0 for code 3
  const std::size_t length =
      ((c >> 3) | (static_cast<std::size_t>(word >> 16 & 0xFF) << 5 & (0 - static_cast<std::size_t>(hasLengthByte)))) +
      4;
  const std::size_t field = (word >> (16 + 8 * hasLengthByte)) & ((std::uint64_t{1} << (8 * distanceBytes)) - 1);
  return {length, distanceCode == 3 ? previousDistance + 1 : field + 1, 2u + hasLengthByte + distanceBytes};
}

// The item at in[pos], an escape, read near the stream's end, where its word
// may not be whole: pos moves past it. An escaped escape gives length 0.
// False when the stream ends inside the item.
inline bool ReadEscapeItem(const std::uint8_t* in, std::size_t& pos, std::size_t end, std::uint8_t escape,
                           std::size_t previousDistance, LzMatch& m) {
  if (end - pos >= 8) {
    const std::uint64_t word = Le64(in + pos);
    m = IsEscapedEscape(word, escape) ? LzMatch{0, 0, 2} : ReadMatch(word, escape, previousDistance);
    pos += m.size;
    return true;
  }
  if (end - pos < 2) return false;
  unsigned c = in[pos + 1];
  pos += 2;
  if (c == escape) {
    m = LzMatch{0, 0, 2};
    return true;
  }
  if (c > escape) --c;
  std::size_t length = c >> 3;
  if (c & 4) {
    if (pos >= end) return false;
    length |= static_cast<std::size_t>(in[pos++]) << 5;
  }
  m.length = length + 4;
  if ((c & 3) == 3) {
    m.distance = previousDistance + 1;
    return true;
  }
  const unsigned distanceBytes = (c & 3) + 1u;
  if (end - pos < distanceBytes) return false;
  std::size_t field = in[pos];
  if (distanceBytes > 1) field |= static_cast<std::size_t>(in[pos + 1]) << 8;
  if (distanceBytes > 2) field |= static_cast<std::size_t>(in[pos + 2]) << 16;
  pos += distanceBytes;
  m.distance = field + 1;
  return true;
}

// The stream's head: the decoded size, the stream's own size and the escape.
struct LzHead {
  std::uint32_t decoded, stored;
  std::uint8_t escape;
};

inline LzHead ReadLzHead(const std::uint8_t* in) {
  return {in[0] | (in[1] << 8) | (in[2] << 16) | (static_cast<std::uint32_t>(in[3]) << 24),
          in[4] | (in[5] << 8) | (in[6] << 16) | (static_cast<std::uint32_t>(in[7]) << 24), in[8]};
}

// Copies n bytes from s to d, reading and writing none past them (the two
// do not overlap): whole blocks, the last one overlapping the one before.
inline void CopyExactly(std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
  if (n >= 16) {
    for (std::size_t i = 0; i + 16 < n; i += 16) Copy16(d + i, s + i);
    Copy16(d + n - 16, s + n - 16);
  } else if (n >= 8) {
    Copy8(d, s);
    Copy8(d + n - 8, s + n - 8);
  } else if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, s, 4);
    std::memcpy(&b, s + n - 4, 4);
    std::memcpy(d, &a, 4);
    std::memcpy(d + n - 4, &b, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) d[i] = s[i];
  }
}

// Copies the literal bytes at `in` to `out` until the first escape byte, or
// until either buffer ends; returns the number of bytes copied (the escape
// byte, if one was met, is not among them). It reads and writes nothing past
// them: this loop takes the last bytes of a stream.
inline std::size_t CopyLiterals(const std::uint8_t* in, std::size_t inLeft, std::uint8_t* out, std::size_t outLeft,
                                std::uint8_t escape) {
  const std::size_t room = std::min(inLeft, outLeft);
  std::size_t n = 0;
#if defined(__SSE2__)
  if (room >= 16) {
    // 16 bytes at a time; the last block overlaps the one before, whose
    // bytes are passed over.
    const __m128i e = _mm_set1_epi8(static_cast<char>(escape));
    for (;;) {
      const std::size_t at = room - n >= 16 ? n : room - 16;
      const unsigned m = static_cast<unsigned>(_mm_movemask_epi8(
                             _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at)), e))) >>
                         (n - at);
      if (m != 0) {
        n += static_cast<std::size_t>(__builtin_ctz(m));
        break;
      }
      if (at + 16 == room) {
        n = room;
        break;
      }
      n += 16;
    }
    CopyExactly(out, in, n);
    return n;
  }
#endif
  while (n < room && in[n] != escape) {
    out[n] = in[n];
    ++n;
  }
  return n;
}

// The block loop once per vector width. The wide builds get their
// instruction sets from a target pragma, the rest of this file staying plain
// x86-64, and run only where CpuVectorBytes finds those sets.
#if defined(__SSE2__)
namespace sse2 {
#define LZ_VECTOR_BYTES 16
#include "fileaccess/LzBlockLoop.inc"
#undef LZ_VECTOR_BYTES
}  // namespace sse2

#if defined(__x86_64__)
#define LZ_HAS_WIDE_BUILDS 1
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,popcnt")
#endif
namespace avx2 {
#define LZ_VECTOR_BYTES 32
#include "fileaccess/LzBlockLoop.inc"
#undef LZ_VECTOR_BYTES
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#pragma clang attribute push(__attribute__((target("avx2,bmi,popcnt,avx512f,avx512bw"))), apply_to = function)
#else
#pragma GCC pop_options
#pragma GCC push_options
#pragma GCC target("avx2,bmi,popcnt,avx512f,avx512bw")
#endif
namespace avx512 {
#define LZ_VECTOR_BYTES 64
#include "fileaccess/LzBlockLoop.inc"
#undef LZ_VECTOR_BYTES
}  // namespace avx512
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

std::atomic<int> vectorBytesLimit{64};

// The widest vectors this CPU (and its system) can use, found once.
int CpuVectorBytes() {
#if defined(LZ_HAS_WIDE_BUILDS)
  static const int bytes = [] {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("bmi") || !__builtin_cpu_supports("popcnt")) {
      return 16;
    }
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") ? 64 : 32;
  }();
  return bytes;
#else
  return 16;
#endif
}

// The block loop with the widest vectors the CPU has (and tests allow).
void DecodeBlocks(const std::uint8_t* in, std::size_t end, std::uint8_t* out, std::size_t limit, std::uint8_t escape,
                  LzCursor& at) {
#if defined(LZ_HAS_WIDE_BUILDS)
  const int bytes = std::min(CpuVectorBytes(), vectorBytesLimit.load(std::memory_order_relaxed));
  if (bytes >= 64) return avx512::DecodeBlocks(in, end, out, limit, escape, at);
  if (bytes >= 32) return avx2::DecodeBlocks(in, end, out, limit, escape, at);
#endif
  sse2::DecodeBlocks(in, end, out, limit, escape, at);
}
#endif

}  // namespace

int LimitLzVectorBytes(int bytes) {
#if defined(__SSE2__)
  return vectorBytesLimit.exchange(bytes);
#else
  return bytes;
#endif
}

std::uint32_t DecodeLz(const void* stream, std::size_t streamSize, void* output, std::size_t outputCapacity,
                       bool* complete) {
  if (complete) *complete = false;
  const auto* in = static_cast<const std::uint8_t*>(stream);
  if (!in || streamSize < 9) return 0;
  const auto [decoded, stored, escape] = ReadLzHead(in);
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
  // The block loop takes the items of a long stream while both buffers have
  // room for its wide blocks (a few hundred bytes).
  LzCursor at{pos, o, previousDistance};
  DecodeBlocks(in, end, out, limit, escape, at);
  pos = at.pos;
  o = at.o;
  previousDistance = at.previousDistance;
  // The fast loop goes on nearer the ends, and takes short streams whole:
  // while at least 32 bytes of input and 48 of output remain, every literal
  // block, item and match is read and written in whole words without further
  // checks. Anything it cannot take at once (a long match near the output's
  // end, a bad match) is left at `pos` for the careful loop below, which
  // also finishes the last bytes.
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
      const std::uint64_t word = Le64(in + pos);
      if (IsEscapedEscape(word, escape)) {
        out[o++] = escape;
        pos += 2;
        continue;
      }
      const LzMatch m = ReadMatch(word, escape, previousDistance);
      // Room for the match and 15 bytes of block overrun.
      if (m.distance > o || o + m.length > limit - 16) break;  // the careful loop reads this item again
      previousDistance = m.distance;
      pos += m.size;
      CopyMatch(out + o, m.distance, m.length);
      o += m.length;
    }
  }
#endif
  while (pos < end) {
    const std::size_t run = CopyLiterals(in + pos, end - pos, out + o, limit - o, escape);
    pos += run;
    o += run;
    if (pos >= end) break;
    if (in[pos] != escape) {  // a literal the block copy had no room for
      if (o >= limit) {
        ok = false;
        break;
      }
      out[o++] = in[pos++];
      continue;
    }
    LzMatch m;
    if (!ReadEscapeItem(in, pos, end, escape, previousDistance, m)) {
      ok = false;
      break;
    }
    if (m.length == 0) {
      if (o >= limit) {
        ok = false;
        break;
      }
      out[o++] = escape;
      continue;
    }
    const std::size_t length = m.length, distance = m.distance;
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

// The careful loop of DecodeLz above without its output: the same items, the
// same limits, only counted.
bool LzStreamComplete(const void* stream, std::size_t streamSize, std::size_t outputCapacity) {
  const auto* in = static_cast<const std::uint8_t*>(stream);
  if (!in || streamSize < 9) return false;
  const auto [decoded, stored, escape] = ReadLzHead(in);
  if (stored < 9 || stored > streamSize || decoded > outputCapacity) return false;
  const std::size_t end = stored;
  std::size_t pos = 9, o = 0, previousDistance = 0;
  while (pos < end) {
    // Literals up to the next escape.
    const void* found = std::memchr(in + pos, escape, end - pos);
    const std::size_t next = found ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - in) : end;
    if (next - pos > decoded - o) return false;
    o += next - pos;
    pos = next;
    if (pos >= end) break;
    LzMatch m;
    if (!ReadEscapeItem(in, pos, end, escape, previousDistance, m)) return false;
    if (m.length == 0) {
      if (o >= decoded) return false;
      ++o;
      continue;
    }
    previousDistance = m.distance;
    if (m.distance > o || m.length > decoded - o) return false;
    o += m.length;
  }
  return o == decoded;
}
