// The LZ and Huffman decoders: the format's exact cases, round trips through
// the test packer's writers, and damaged streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "fileaccess/ArchiveInternal.h"
#include "support/DxaPacker.h"
#include "support/LzReference.h"

namespace {

using qvtest::ReferenceLz;

std::string Lz(std::uint32_t decoded, std::uint8_t escape, const std::string& body) {
  std::string s;
  std::uint32_t stored = static_cast<std::uint32_t>(9 + body.size());
  for (int i = 0; i < 4; ++i) s += static_cast<char>((decoded >> (8 * i)) & 0xFF);
  for (int i = 0; i < 4; ++i) s += static_cast<char>((stored >> (8 * i)) & 0xFF);
  s += static_cast<char>(escape);
  return s + body;
}

std::string DecodeLzString(const std::string& stream, bool* complete = nullptr, std::size_t capacity = 1 << 20) {
  std::uint32_t d = DecodeLz(stream.data(), stream.size(), nullptr, 0);
  std::string out(std::min<std::size_t>(d, capacity), '?');
  DecodeLz(stream.data(), stream.size(), out.data(), out.size(), complete);
  return out;
}

std::string DecodeHuffmanString(const std::string& stream, bool* complete = nullptr) {
  std::uint64_t d = DecodeHuffman(stream.data(), stream.size(), nullptr, 0);
  std::string out(static_cast<std::size_t>(std::min<std::uint64_t>(d, 1 << 24)), '?');
  DecodeHuffman(stream.data(), stream.size(), out.data(), out.size(), complete);
  return out;
}

TEST(LzDecoder, FormatCases) {
  struct Case {
    const char* name;
    std::string stream;
    std::string expected;
  };
  const Case cases[] = {
      {"header only", Lz(0, 0x10, ""), ""},
      {"escaped escape", Lz(1, 0x10, "\x10\x10"), "\x10"},
      {"match of 5 at distance 1", Lz(6, 0x10, std::string("\x41\x10\x08\x00", 4)), "AAAAAA"},
      // Code byte E + 1 stands for code E: 0x11 -> 0x10 = length field 2, 1 distance byte.
      {"code above escape", Lz(9, 0x10, std::string("abc\x10\x11\x02", 6)), "abcabcabc"},
      // 0xFF stands for 0xFE: length field 31 + (byte << 5), 3 distance bytes.
      {"code 0xFF", Lz(3 + 4 + 31 + 32, 0x10, std::string("abc\x10\xFF\x01\x02\x00\x00", 9)),
       std::string("abc") +
           [] {
             std::string s;
             for (int i = 0; i < 67; ++i) s += "abc"[i % 3];
             return s;
           }()},
      // Length field 6 (code 0x30, written 0x31 above the escape), distance 3.
      {"overlapping match", Lz(13, 0x10, std::string("abc\x10\x31\x02", 6)), "abcabcabcabca"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool complete = false;
    EXPECT_EQ(DecodeLzString(c.stream, &complete), c.expected);
    EXPECT_TRUE(complete);
  }
}

// A match without distance bytes repeats from one byte further back than the
// previous match did (one byte back when there was none).
TEST(LzDecoder, DistanceWithoutBytesFollowsThePreviousMatch) {
  // "ab", match len 4 dist 2 -> "ababab"; then code with distance size 3:
  // distance 3, length 4 -> copies "bab" + "b".
  std::string body = std::string("ab\x10\x00\x01", 5) + std::string("\x10\x03", 2);
  bool complete = false;
  EXPECT_EQ(DecodeLzString(Lz(10, 0x10, body), &complete), "abababbabb");
  EXPECT_TRUE(complete);
  // No previous match: distance 1.
  EXPECT_EQ(DecodeLzString(Lz(5, 0x10, std::string("x\x10\x03", 3)), &complete), "xxxxx");
  EXPECT_TRUE(complete);
}

TEST(LzDecoder, NullOutputReturnsTheSizeWithoutReadingTheBody) {
  std::string s = Lz(12345, 0x10, "");
  EXPECT_EQ(DecodeLz(s.data(), s.size(), nullptr, 0), 12345u);
}

TEST(LzDecoder, BrokenStreamsStopInsideTheBuffers) {
  struct Case {
    const char* name;
    std::string stream;
  };
  const Case cases[] = {
      {"match before any output", Lz(8, 0x10, std::string("\x10\x08\x00", 3))},
      {"distance past the output", Lz(8, 0x10, std::string("ab\x10\x08\x05", 5))},
      {"longer than D", Lz(3, 0x10, std::string("ab\x10\x08\x00", 5))},
      {"escape at the end", Lz(3, 0x10, std::string("ab\x10", 3))},
      {"length byte missing", Lz(40, 0x10, std::string("ab\x10\x0C", 4))},
      {"distance bytes missing", Lz(40, 0x10, std::string("ab\x10\x0A\x01", 5))},
      {"fewer bytes than D", Lz(50, 0x10, "abc")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool complete = true;
    DecodeLzString(c.stream, &complete);
    EXPECT_FALSE(complete);
  }
  // A stored size beyond the bytes given, and a capacity below D.
  std::string s = Lz(6, 0x10, std::string("\x41\x10\x08\x00", 4));
  bool complete = true;
  std::string out(6, '?');
  DecodeLz(s.data(), s.size() - 1, out.data(), out.size(), &complete);
  EXPECT_FALSE(complete);
  out.assign(6, '?');
  DecodeLz(s.data(), s.size(), out.data(), 3, &complete);
  EXPECT_FALSE(complete);
  EXPECT_EQ(out.substr(3), "???");
}

// Items for hand-built LZ bodies (escape 0x10): literals with any escape
// doubled, and a match of a given length and distance with the smallest
// distance field.
std::string LzLiterals(const std::string& bytes) {
  std::string s;
  for (char c : bytes) {
    s += c;
    if (c == '\x10') s += c;
  }
  return s;
}
std::string LzMatch(std::size_t length, std::size_t distance) {
  const std::size_t field = length - 4, d = distance - 1;
  const unsigned sizeCode = d < 0x100 ? 0 : d < 0x10000 ? 1 : 2;
  unsigned code = static_cast<unsigned>((field & 31) << 3) | (field > 31 ? 4u : 0u) | sizeCode;
  if (code >= 0x10) ++code;  // codes from the escape up are written one higher
  std::string s = {'\x10', static_cast<char>(code)};
  if (field > 31) s += static_cast<char>(field >> 5);
  for (unsigned i = 0; i <= sizeCode; ++i) s += static_cast<char>((d >> (8 * i)) & 0xFF);
  return s;
}

// Streams long enough for the block copies, each item placed so that blocks
// start, end or straddle at its edges; the output is checked against a
// byte-by-byte copy.
TEST(LzDecoder, BlockCopiesMatchByteCopies) {
  std::mt19937 rng(5);
  for (int round = 0; round < 400; ++round) {
    std::string body, expected;
    const std::size_t target = 48 + rng() % 400;
    while (expected.size() < target) {
      const unsigned kind = rng() % 3;
      if (kind == 0 || expected.empty()) {
        std::string run(1 + rng() % 40, '\0');
        for (char& c : run) c = static_cast<char>(rng() % 8 == 0 ? 0x10 : 'a' + rng() % 26);
        body += LzLiterals(run);
        expected += run;
      } else {
        const std::size_t distance = 1 + rng() % std::min<std::size_t>(expected.size(), kind == 1 ? 17 : 300);
        const std::size_t length = 4 + rng() % (rng() % 4 == 0 ? 300 : 40);
        body += LzMatch(length, distance);
        for (std::size_t i = 0; i < length; ++i) expected += expected[expected.size() - distance];
      }
    }
    SCOPED_TRACE(testing::Message() << "round " << round);
    bool complete = false;
    ASSERT_EQ(DecodeLzString(Lz(static_cast<std::uint32_t>(expected.size()), 0x10, body), &complete), expected);
    EXPECT_TRUE(complete);
  }
}

TEST(LzDecoder, BlockEdges) {
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  struct Case {
    const char* name;
    std::string body, expected;
  };
  std::vector<Case> cases;
  for (std::size_t at : {14u, 15u, 16u, 31u, 32u}) {
    // An escaped escape as the last or first byte of a 16-byte block.
    std::string lits = alphabet.substr(0, at) + "\x10" + alphabet;
    cases.push_back({"escape at a block edge", LzLiterals(lits), lits});
  }
  for (std::size_t distance = 1; distance <= 17; ++distance) {
    // Every short period, the match ending exactly at the output's end.
    std::string expected = alphabet.substr(0, 40);
    std::string body = LzLiterals(expected) + LzMatch(60, distance);
    for (int i = 0; i < 60; ++i) expected += expected[expected.size() - distance];
    cases.push_back({"match ending at the output's end", body, expected});
  }
  {
    // A long match that ends at the output's end: the careful loop takes it.
    std::string expected = alphabet;
    std::string body = LzLiterals(expected) + LzMatch(1000, 20);
    for (int i = 0; i < 1000; ++i) expected += expected[expected.size() - 20];
    cases.push_back({"long match at the end", body, expected});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << ", " << c.expected.size() << " bytes");
    const std::string stream = Lz(static_cast<std::uint32_t>(c.expected.size()), 0x10, c.body);
    bool complete = false;
    // In a buffer of exactly D bytes, and with bytes after the stream that
    // must not be read as items.
    EXPECT_EQ(DecodeLzString(stream, &complete), c.expected);
    EXPECT_TRUE(complete);
    std::string padded = stream + std::string(64, '\x10');
    std::string out(c.expected.size(), '?');
    DecodeLz(padded.data(), stream.size(), out.data(), out.size(), &complete);
    EXPECT_EQ(out, c.expected);
    EXPECT_TRUE(complete);
    // One byte short of room: stops inside the buffer, reported.
    std::string guarded(c.expected.size() + 64, '#');
    DecodeLz(stream.data(), stream.size(), guarded.data(), c.expected.size() - 1, &complete);
    EXPECT_FALSE(complete);
    EXPECT_EQ(guarded.substr(c.expected.size() - 1), std::string(65, '#'));
  }
}

std::string Sample(int kind, std::size_t n) {
  std::mt19937 rng(static_cast<unsigned>(kind * 7919 + n));
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    switch (kind) {
      case 0: s[i] = static_cast<char>(rng()); break;                               // noise
      case 1: s[i] = "scenario,text,"[i % 14]; break;                               // repetitive
      case 2: s[i] = static_cast<char>(rng() % 4 == 0 ? rng() % 256 : 'a'); break;  // skewed
      case 3: s[i] = static_cast<char>((i / 300) & 0xFF); break;                    // long runs
      default: s[i] = static_cast<char>(i * 31 / 7); break;
    }
  }
  return s;
}

TEST(Codecs, RoundTripThroughThePackersWriters) {
  for (int kind = 0; kind < 5; ++kind) {
    for (std::size_t n : {0u, 1u, 5u, 17u, 18u, 1000u, 70000u}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " size " << n);
      const std::string data = Sample(kind, n);
      bool complete = false;
      EXPECT_EQ(DecodeLzString(qvtest::dxapack::EncodeLz(data), &complete), data);
      EXPECT_TRUE(complete);
      EXPECT_EQ(DecodeHuffmanString(qvtest::dxapack::EncodeHuffman(data), &complete), data);
      EXPECT_TRUE(complete);
    }
  }
}

TEST(HuffmanDecoder, TreeCases) {
  struct Case {
    const char* name;
    std::string data;
  };
  std::string allEqual;
  for (int i = 0; i < 256 * 3; ++i) allEqual += static_cast<char>(i % 256);
  std::string twoValues;
  for (int i = 0; i < 300; ++i) twoValues += (i % 3 ? 'x' : 'y');
  std::string stepping;
  for (int i = 0; i < 256; ++i)
    stepping.append(static_cast<std::size_t>((i * 37) % 11 + (i % 2 ? 40 : 1)), static_cast<char>(i));
  std::string oneValue(100, 'q');
  const Case cases[] = {
      {"all weights equal", allEqual},
      {"two used values, 254 zero weights", twoValues},
      {"weights stepping down and up", stepping},
      {"a single value", oneValue},
      {"five symbols", "hello"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string stream = qvtest::dxapack::EncodeHuffman(c.data);
    bool complete = false;
    EXPECT_EQ(DecodeHuffman(stream.data(), stream.size(), nullptr, 0), c.data.size());
    EXPECT_EQ(DecodeHuffmanString(stream, &complete), c.data);
    EXPECT_TRUE(complete);
  }
}

// Codes deeper than the 9-bit table (weights of a Fibonacci-like spread) and
// a stream that ends exactly with its last code.
TEST(HuffmanDecoder, LongCodesAndTightEnd) {
  std::string data;
  std::uint64_t a = 1, b = 1;
  for (int v = 0; v < 20; ++v) {
    data.append(static_cast<std::size_t>(a), static_cast<char>('A' + v));
    std::uint64_t c = a + b;
    a = b;
    b = c;
  }
  std::string stream = qvtest::dxapack::EncodeHuffman(data);
  bool complete = false;
  EXPECT_EQ(DecodeHuffmanString(stream, &complete), data);
  EXPECT_TRUE(complete);
}

// Outputs large enough for lookups of several codes: one value with a 1-bit
// code (more than 8 codes fit in a lookup, and an all-zero lookup repeats
// it), a few short codes, and rare values whose codes are longer than any
// lookup, at every position among them.
TEST(HuffmanDecoder, SeveralCodesALookup) {
  for (std::size_t n : {2048u, 5000u, 20000u, 70000u}) {
    std::mt19937 rng(static_cast<unsigned>(n));
    std::string data(n, 'a');
    for (std::size_t i = 0; i < n; ++i) {
      const unsigned r = rng() % 1000;
      if (r < 150) data[i] = static_cast<char>('b' + r % 4);
      else if (r < 153) data[i] = static_cast<char>(0x80 + rng() % 64);
    }
    // Weights 1, 1, 2, 3, 5, ...: a chain of codes up to about 20 bits.
    for (int k = 0, count = 1, previous = 1; k < 14; ++k) {
      for (int j = 0; j < count; ++j) data[rng() % n] = static_cast<char>(0xE0 + k);
      const int next = count + previous;
      previous = count;
      count = next;
    }
    SCOPED_TRACE(testing::Message() << n << " bytes");
    bool complete = false;
    EXPECT_EQ(DecodeHuffmanString(qvtest::dxapack::EncodeHuffman(data), &complete), data);
    EXPECT_TRUE(complete);
  }
}

TEST(HuffmanDecoder, DamagedStreamsAreReportedAndBounded) {
  const std::string data = Sample(2, 5000);
  const std::string stream = qvtest::dxapack::EncodeHuffman(data);
  for (std::size_t cut : {std::size_t{0}, std::size_t{3}, std::size_t{60}, stream.size() / 2, stream.size() - 1}) {
    SCOPED_TRACE(cut);
    std::string shortStream = stream.substr(0, cut);
    std::string out(data.size(), '?');
    bool complete = true;
    DecodeHuffman(shortStream.data(), shortStream.size(), out.data(), out.size(), &complete);
    EXPECT_FALSE(complete);
  }
  // An output smaller than D.
  std::string out(100, '?');
  bool complete = true;
  DecodeHuffman(stream.data(), stream.size(), out.data(), out.size(), &complete);
  EXPECT_FALSE(complete);
  EXPECT_EQ(out, data.substr(0, 100));
}

// Outputs of small sizes and a few larger, whole or cut to half, to a few
// bytes, or to less than a block: no byte past the capacity is touched, by
// either build.
TEST(HuffmanDecoder, NothingIsWrittenPastTheCapacity) {
  for (std::size_t n : {1u, 2u, 3u, 4u, 5u, 7u, 31u, 32u, 33u, 600u, 2047u, 2048u, 2049u, 9000u}) {
    for (int kind : {0, 1, 2}) {
      const std::string data = Sample(kind, n);
      const std::string stream = qvtest::dxapack::EncodeHuffman(data);
      for (std::size_t capacity : {n, n / 2, std::min<std::size_t>(n, 3), std::min<std::size_t>(n, 31)}) {
        for (auto* decode : {&DecodeHuffman, &DecodeHuffmanPortable}) {
          SCOPED_TRACE(testing::Message() << "kind " << kind << ", " << n << " bytes into " << capacity);
          std::string guarded(capacity + 64, '#');
          bool complete = false;
          decode(stream.data(), stream.size(), guarded.data(), capacity, &complete);
          EXPECT_EQ(guarded.substr(0, capacity), data.substr(0, capacity));
          EXPECT_EQ(guarded.substr(capacity), std::string(64, '#'));
          EXPECT_EQ(complete, capacity == n);
        }
      }
    }
  }
}

// ---- Streams worked out by hand from the format ---------------------------

// Packs a string of '0'/'1' (spaces ignored) into bytes, most significant bit
// first, as the Huffman header is read; the last byte is padded with 0s.
std::string HeaderBitsToBytes(const std::string& bits) {
  std::string out;
  int n = 0;
  unsigned byte = 0;
  for (char c : bits) {
    if (c != '0' && c != '1') continue;
    byte = (byte << 1) | (c == '1' ? 1u : 0u);
    if (++n % 8 == 0) {
      out += static_cast<char>(byte);
      byte = 0;
    }
  }
  if (n % 8) out += static_cast<char>(byte << (8 - n % 8));
  return out;
}

// The header of a stream of D symbols whose weights are given as the 255 steps
// after weight[0]: A = 12 (D in 13 bits), B = 0 (a 1-bit coded size, unused),
// w0 = 0 (weight[0] in 2 bits), then per byte value 3 bits w = 0, sign 0 and
// a 2-bit step.
std::string HandHeader(unsigned decoded, unsigned weight0, const std::string& steps /* 255 two-bit steps */) {
  std::string bits = "001100 ";  // A = 12
  for (int i = 12; i >= 0; --i) bits += (decoded >> i) & 1 ? '1' : '0';
  bits += " 000000 0 ";  // B = 0, coded size 0
  bits += "000 ";        // w0 = 0: weight[0] takes 2 bits
  bits += (weight0 & 2) ? '1' : '0';
  bits += (weight0 & 1) ? '1' : '0';
  for (char step : steps) {  // w = 000, sign 0, d = the step (0 to 3)
    bits += " 000 0 ";
    bits += (step - '0') & 2 ? '1' : '0';
    bits += (step - '0') & 1 ? '1' : '0';
  }
  return HeaderBitsToBytes(bits);
}

// Every weight 1: leaves pair in index order (0,1) -> 256, (2,3) -> 257, ...,
// then the joined nodes in the order they were made, up to the root: a full
// tree of depth 8 in which the first child of every join is side 0. The code
// of byte value v is then v's bits from the most significant down, and since
// payload bits are read least significant first, v is written as the byte
// with its bits reversed (0x01 -> 0x80, 0x61 -> 0x86, 0xFE -> 0x7F).
// A tie rule that let the higher index win would give 0x01 the code of 0xFE.
TEST(HuffmanDecoderByHand, AllWeightsEqualSpellTheByteValues) {
  const std::string header = HandHeader(4, 1, std::string(255, '0'));
  const std::string payload("\x80\x86\x7F\x00", 4);
  bool complete = false;
  EXPECT_EQ(DecodeHuffmanString(header + payload, &complete), std::string("\x01\x61\xFE\x00", 4));
  EXPECT_TRUE(complete);
}

// Weights: 1 for byte values 0-254, 2 for 255 (the step from 254 to 255 is
// +1). Joins, lowest weight first and the lower index on equal weights:
//   256-382: leaves (0,1) ... (252,253), weight 2 each; leaf 254 (1) is left.
//   383: 254 (1), then among the weight-2 nodes leaf 255 before joined 256:
//        a leaf wins every tie with a joined node (its index is lower).
//   384-446: (256,257) ... (380,381), weight 4; 382 (2) is left.
//   447: (382, 383) weight 5;  448-478: (384,385) ... (444,445), weight 8;
//   479: (446, 447) weight 9;  480-494: (448,449) ... (476,477), weight 16;
//   495: (478, 479) weight 17; 496-502: (480,481) ... (492,493), weight 32;
//   503: (494, 495) weight 33; 504-506: (496,497) ... (500,501), weight 64;
//   507: (502, 503) weight 65; 508: (504, 505); 509: (506, 507); 510: (508, 509).
// Codes from the root: 255 = 510>509>507>503>495>479>447>383>255 = 11111111,
// 254 = 11111110, 0 = 00000000, 1 = 00000001 (all through 508, 504, 496,
// 480, 448, 384, 256 on side 0).
// Payload, bits in reading order: 11111111 11111110 00000000 00000001,
// packed least significant bit first: FF 7F 00 80.
// Had joined node 256 won the tie at 383, 255 would sit one level deeper and
// 11111111 would not spell it.
TEST(HuffmanDecoderByHand, ALeafWinsATieWithAJoinedNode) {
  std::string steps(254, '0');
  steps += '1';  // weight[255] = weight[254] + 1
  const std::string header = HandHeader(4, 1, steps);
  const std::string payload("\xFF\x7F\x00\x80", 4);
  bool complete = false;
  EXPECT_EQ(DecodeHuffmanString(header + payload, &complete), std::string("\xFF\xFE\x00\x01", 4));
  EXPECT_TRUE(complete);

  // The same codes through the lookup tables: 4096 symbols (more than the
  // last 17 that go bit by bit), cycling through FF FE 00 01.
  std::string longPayload, expected;
  for (int i = 0; i < 1024; ++i) {
    longPayload += payload;
    expected += std::string("\xFF\xFE\x00\x01", 4);
  }
  EXPECT_EQ(DecodeHuffmanString(HandHeader(4096, 1, steps) + longPayload, &complete), expected);
  EXPECT_TRUE(complete);
}

// The tree by the rule itself, one join at a time: the two parentless nodes
// of least weight, the lower index first on equal weights.
std::vector<std::array<int, 2>> ReferenceTree(const std::vector<std::uint64_t>& weights) {
  std::vector<std::uint64_t> weight(weights);
  std::vector<bool> joinedAlready(511, false);
  std::vector<std::array<int, 2>> child(511);
  for (int n = 256; n < 511; ++n) {
    int picked[2] = {-1, -1};
    for (int& p : picked) {
      for (int i = 0; i < n; ++i)
        if (!joinedAlready[i] && (p < 0 || weight[i] < weight[p])) p = i;
      joinedAlready[p] = true;
    }
    child[n] = {picked[0], picked[1]};
    weight.push_back(weight[picked[0]] + weight[picked[1]]);
  }
  return child;
}

// A header with any weights: every step takes 16 bits.
std::string WeightsHeader(unsigned decoded, const std::vector<std::uint64_t>& weights) {
  int a = 12;  // the decoded size in A + 1 bits
  while (decoded >> (a + 1)) ++a;
  std::string bits;
  for (int i = 5; i >= 0; --i) bits += (a >> i) & 1 ? '1' : '0';
  bits += ' ';
  for (int i = a; i >= 0; --i) bits += (decoded >> i) & 1 ? '1' : '0';
  bits += " 000000 0 111 ";  // B = 0, coded size 0, weight[0] in 16 bits
  for (int i = 15; i >= 0; --i) bits += (weights[0] >> i) & 1 ? '1' : '0';
  for (int v = 1; v < 256; ++v) {
    const bool minus = weights[v] < weights[v - 1];
    const std::uint64_t d = minus ? weights[v - 1] - weights[v] : weights[v] - weights[v - 1];
    bits += minus ? " 111 1 " : " 111 0 ";
    for (int i = 15; i >= 0; --i) bits += (d >> i) & 1 ? '1' : '0';
  }
  return HeaderBitsToBytes(bits);
}

// Random weights with many byte values unused (an odd and an even number of
// them, as in small files), and random payload bits, which also spell the
// codes of unused values: every symbol as the rule's own tree gives it, for
// outputs on either side of the table sizes.
TEST(HuffmanDecoderByHand, UnusedValuesJoinAsTheRuleSays) {
  std::mt19937 rng(7);
  for (int zerosWanted : {0, 1, 2, 3, 200, 201, 250, 253, 254, 255, 256}) {
    for (unsigned decoded : {37u, 700u, 3000u, 8000u}) {
      std::vector<std::uint64_t> weights(256, 0);
      std::vector<int> values(256);
      for (int i = 0; i < 256; ++i) values[i] = i;
      std::shuffle(values.begin(), values.end(), rng);
      for (int i = zerosWanted; i < 256; ++i) weights[values[i]] = 1 + rng() % (i % 3 == 0 ? 3 : 900);
      const auto child = ReferenceTree(weights);
      std::string payload, expected;
      unsigned byte = 0;
      int nbits = 0;
      while (expected.size() < decoded) {
        int node = 510;
        while (node >= 256) {
          const unsigned bit = rng() & 1;
          byte |= bit << nbits;
          if (++nbits == 8) {
            payload += static_cast<char>(byte);
            byte = 0;
            nbits = 0;
          }
          node = child[node][bit];
        }
        expected += static_cast<char>(node);
      }
      if (nbits) payload += static_cast<char>(byte);
      bool complete = false;
      EXPECT_EQ(DecodeHuffmanString(WeightsHeader(decoded, weights) + payload, &complete), expected)
          << zerosWanted << " unused, " << decoded << " symbols";
      EXPECT_TRUE(complete);
    }
  }
}

// The payload read as the rule's own tree reads it, one bit at a time, up to
// `decoded` symbols or the last whole code; `bitsRead` is where that code ends.
std::string ReadBitByBit(const std::vector<std::array<int, 2>>& child, const std::string& payload, std::size_t decoded,
                         std::size_t* bitsRead = nullptr) {
  std::string out;
  int node = 510;
  for (std::size_t bit = 0; bit < payload.size() * 8 && out.size() < decoded; ++bit) {
    node = child[node][(static_cast<unsigned char>(payload[bit / 8]) >> (bit % 8)) & 1];
    if (node < 256) {
      out += static_cast<char>(node);
      node = 510;
      if (bitsRead) *bitsRead = bit + 1;
    }
  }
  return out;
}

// Long outputs are decoded from several places of the payload at once; the
// bytes must be what one reader from the start gives, whatever the payload
// holds. Random bits under codes of many lengths (text-like, one value with a
// 1-bit code), of nearly one length (image-like, where readers at different
// places fall into step late or never) and of exactly one length; whole, cut
// short inside a code at several places, and into a smaller output; by the
// decoder's build for this processor and by its portable one.
TEST(HuffmanDecoderByHand, LongPayloadsDecodeAsOneReaderFromTheStartWould) {
  struct Kind {
    const char* name;
    std::uint64_t (*weight)(int value, std::mt19937& rng);
  };
  const Kind kinds[] = {
      {"many lengths",
       [](int v, std::mt19937& rng) -> std::uint64_t {
         return v == 'a' ? 60000 : v < 64 ? 1 + rng() % 3000 : v < 200 ? rng() % 40 : 0;
       }},
      {"nearly one length", [](int, std::mt19937& rng) -> std::uint64_t { return 500 + rng() % 1500; }},
      {"one length", [](int, std::mt19937&) -> std::uint64_t { return 100; }},
  };
  std::mt19937 rng(11);
  for (const Kind& kind : kinds) {
    for (unsigned decoded : {9000u, 70000u, 150000u}) {
      std::vector<std::uint64_t> weights(256);
      for (int v = 0; v < 256; ++v) weights[v] = kind.weight(v, rng);
      const auto child = ReferenceTree(weights);
      std::string payload;
      // Random bytes, cut after the byte where the last code ends.
      std::size_t bits = 0;
      while (ReadBitByBit(child, payload, decoded, &bits).size() < decoded)
        for (unsigned i = 0; i < decoded; ++i) payload += static_cast<char>(rng());
      payload.resize((bits + 7) / 8);
      payload += "\x5A\xA5";  // bits past the last code are not read
      const std::string header = WeightsHeader(decoded, weights);
      for (std::size_t cut : {payload.size(), payload.size() / 3, payload.size() * 2 / 3 + 1, payload.size() - 3}) {
        SCOPED_TRACE(testing::Message() << kind.name << ", " << decoded << " symbols, " << cut << " payload bytes");
        std::string expected = ReadBitByBit(child, payload.substr(0, cut), decoded);
        const bool whole = expected.size() == decoded;
        expected.resize(decoded, '\0');
        const std::string stream = header + payload.substr(0, cut);
        // The build for this processor, and the portable one.
        for (auto* decode : {&DecodeHuffman, &DecodeHuffmanPortable}) {
          std::string out(decoded, '?');
          bool complete = !whole;
          EXPECT_EQ(decode(stream.data(), stream.size(), out.data(), out.size(), &complete), decoded);
          EXPECT_EQ(out, expected);
          EXPECT_EQ(complete, whole);
          if (cut == payload.size()) {
            // Into an output that ends in the middle of the payload's codes.
            out.assign(decoded / 2 + 13, '?');
            decode(stream.data(), stream.size(), out.data(), out.size(), &complete);
            EXPECT_EQ(out, expected.substr(0, out.size()));
            EXPECT_FALSE(complete);
          }
        }
      }
    }
  }
}

// Larger LZ streams, built by hand, that run the block copies: literal runs
// longer than a block with an escaped escape inside, a long match with a
// period of 3, and one from 20 bytes back.
TEST(LzDecoderByHand, LongRunsAndMatches) {
  const std::string x20(20, 'x'), y20(20, 'y');
  const std::string head = "0123456789ABCDEFGHIJ";
  std::string body;
  body += x20 + "\x10\x10" + x20;  // 41 literals, the middle one the escape 0x10
  body += "abc";
  // Length 100 = field 96 = 0b11'00000: low 5 bits 0, bit 2 set, then the byte
  // 96 >> 5 = 3; distance field 2 in 1 byte. Code 0x04 is below the escape.
  body += std::string("\x10\x04\x03\x02", 4);
  body += head;
  // Length 50 = field 46 = 0b1'01110: code (14 << 3) | 4 = 0x74, written 0x75
  // above the escape, length byte 1; distance 20 = field 0x13 in 1 byte.
  body += std::string("\x10\x75\x01\x13", 4);
  // Short matches with room after them: length 10 at distance 3 (field 6:
  // code 0x30, written 0x31; distance field 2), then length 20 at distance 20
  // (field 16: code 0x80, written 0x81; distance field 0x13).
  body += std::string("\x10\x31\x02", 3);
  body += std::string("\x10\x81\x13", 3);
  body += y20;
  std::string expected = x20 + "\x10" + x20 + "abc";
  for (int i = 0; i < 100; ++i) expected += "abc"[i % 3];
  expected += head;
  for (int i = 0; i < 50; ++i) expected += head[i % 20];
  expected += "7897897897";  // the last three bytes so far, "789", repeated
  expected += expected.substr(expected.size() - 20);
  expected += y20;
  bool complete = false;
  EXPECT_EQ(DecodeLzString(Lz(static_cast<std::uint32_t>(expected.size()), 0x10, body), &complete), expected);
  EXPECT_TRUE(complete);
  // The same stream into an output cut one byte short stops within it.
  std::string stream = Lz(static_cast<std::uint32_t>(expected.size()), 0x10, body);
  std::string out(expected.size() - 1, '?');
  complete = true;
  DecodeLz(stream.data(), stream.size(), out.data(), out.size(), &complete);
  EXPECT_FALSE(complete);
}

// A body shaped like the data the block loop is for, with its decoded bytes:
// literal runs up to maxRun bytes (escaped escapes among them, some at block
// and chunk edges), matches short and long, near and far, codes without
// distance bytes, and escape bytes inside length and distance fields.
std::pair<std::string, std::string> RandomLz(std::mt19937& rng, std::size_t target, std::size_t maxRun) {
  std::string body, expected;
  std::size_t previousDistance = 0;
  while (expected.size() < target) {
    const unsigned kind = rng() % 8;
    if (kind < 4 || expected.empty()) {
      std::string run(1 + rng() % maxRun, '\0');
      for (char& c : run) c = static_cast<char>(rng() % 64 == 0 ? 0x10 : rng() % 256);
      body += LzLiterals(run);
      expected += run;
      continue;
    }
    std::size_t distance = 0;
    const std::size_t length = 4 + rng() % (rng() % 8 == 0 ? 600 : 12);
    if (kind == 7 && previousDistance < expected.size()) {
      // Length field 0 with no distance bytes: code 3.
      body += std::string("\x10\x03", 2);
      distance = previousDistance + 1;
      for (std::size_t i = 0; i < 4; ++i) expected += expected[expected.size() - distance];
      previousDistance = distance;
      continue;
    }
    // Distances with the escape byte 0x10 in their fields come up often.
    const std::size_t reach = kind == 4 ? 40 : kind == 5 ? 0x1200 : 0x30000;
    distance = 1 + (rng() % 4 == 0 ? 0x10 : rng() % std::min<std::size_t>(expected.size(), reach));
    if (distance > expected.size()) distance = expected.size();
    body += LzMatch(length, distance);
    for (std::size_t i = 0; i < length; ++i) expected += expected[expected.size() - distance];
    previousDistance = distance;
  }
  return {body, expected};
}

// The decoder against the plain reading above, with 16-, 32- and 64-byte
// vectors (the wider ones where the CPU has them): streams of a few bytes up to
// several 4 KiB chunks, whole, cut short anywhere, with a damaged byte, and
// into outputs of several sizes around the decoded one.
TEST(LzDecoder, MatchesAPlainByteByByteReading) {
  std::mt19937 rng(11);
  const int before = LimitLzVectorBytes(64);
  for (int round = 0; round < 600; ++round) {
    const std::size_t target = round < 200 ? 1 + rng() % 300 : round < 500 ? 300 + rng() % 3000 : 9000 + rng() % 9000;
    const auto [body, expected] = RandomLz(rng, target, round % 3 == 0 ? 12 : round % 3 == 1 ? 120 : 700);
    const std::string whole = Lz(static_cast<std::uint32_t>(expected.size()), 0x10, body);
    std::vector<std::string> streams = {whole};
    streams.push_back(whole.substr(0, 9 + rng() % body.size()));  // cut short, the header's size kept
    std::string damaged = whole;
    damaged[9 + rng() % body.size()] = static_cast<char>(rng() % 4 == 0 ? 0x10 : rng());
    streams.push_back(damaged);
    for (std::size_t s = 0; s < streams.size(); ++s) {
      for (const std::size_t capacity : {expected.size(), expected.size() - 1, expected.size() / 2,
                                         expected.size() + 100, static_cast<std::size_t>(rng() % 200)}) {
        bool expectedComplete = false;
        const std::string want = ReferenceLz(streams[s], capacity, &expectedComplete);
        if (s == 0 && capacity >= expected.size()) {
          ASSERT_TRUE(expectedComplete);
          ASSERT_EQ(want, expected);
        }
        for (const int vectorBytes : {16, 32, 64}) {
          SCOPED_TRACE(testing::Message() << "round " << round << ", stream " << s << ", capacity " << capacity
                                          << ", vectors up to " << vectorBytes << " bytes");
          LimitLzVectorBytes(vectorBytes);
          // Exactly the output's room, with a guard after it that must stay.
          std::string out(std::min<std::size_t>(capacity, expected.size()) + 64, '#');
          bool complete = !expectedComplete;
          // The stream in a buffer of its own size, so that the sanitizer
          // build catches a read past its end.
          const std::vector<char> exact(streams[s].begin(), streams[s].end());
          DecodeLz(exact.data(), exact.size(), out.data(), out.size() - 64, &complete);
          ASSERT_EQ(out.substr(0, out.size() - 64), want);
          ASSERT_EQ(out.substr(out.size() - 64), std::string(64, '#'));
          ASSERT_EQ(complete, expectedComplete);
        }
      }
    }
  }
  LimitLzVectorBytes(before);
}

// The walk that tells whether a stream decodes whole, without an output,
// against the plain reading: the same streams as above, whole, cut short and
// damaged, and outputs around their size; and the format's own cases.
TEST(LzDecoder, TheWalkWithoutAnOutputSaysWhatTheDecodingWould) {
  std::mt19937 rng(23);
  for (int round = 0; round < 600; ++round) {
    const std::size_t target = round < 300 ? 1 + rng() % 300 : 300 + rng() % 9000;
    const auto [body, expected] = RandomLz(rng, target, round % 3 == 0 ? 12 : round % 3 == 1 ? 120 : 700);
    const std::string whole = Lz(static_cast<std::uint32_t>(expected.size()), 0x10, body);
    std::string damaged = whole;
    damaged[9 + rng() % body.size()] = static_cast<char>(rng() % 4 == 0 ? 0x10 : rng());
    std::string wrongSize = whole;
    wrongSize[0] = static_cast<char>(wrongSize[0] + 1);
    for (const std::string& stream : {whole, whole.substr(0, 9 + rng() % body.size()), damaged, wrongSize}) {
      for (const std::size_t capacity : {expected.size(), expected.size() - 1, expected.size() + 100}) {
        SCOPED_TRACE(testing::Message() << "round " << round << ", capacity " << capacity);
        bool complete = false;
        ReferenceLz(stream, capacity, &complete);
        const std::vector<char> exact(stream.begin(), stream.end());
        ASSERT_EQ(LzStreamComplete(exact.data(), exact.size(), capacity), complete);
      }
    }
  }
  const struct {
    std::string stream;
    bool complete;
  } cases[] = {
      {Lz(0, 0x10, ""), true},
      {Lz(1, 0x10, "\x10\x10"), true},
      {Lz(6, 0x10, std::string("A\x10\x08\x00", 4)), true},
      {Lz(7, 0x10, std::string("A\x10\x08\x00", 4)), false},  // fewer bytes than it says
      {Lz(5, 0x10, std::string("\x10\x08\x00", 3)), false},   // a match before any byte
      {Lz(6, 0x10, std::string("A\x10\x08", 3)), false},       // cut inside a match
      {Lz(1, 0x10, "\x10"), false},                              // cut after the escape
      {std::string("\x05\0\0\0\x08\0\0\0\x10", 9), false},     // stored size below the header
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LzStreamComplete(c.stream.data(), c.stream.size(), 1 << 20), c.complete);
    bool complete = !c.complete;
    DecodeLzString(c.stream, &complete);
    EXPECT_EQ(complete, c.complete);
  }
  // The packer's streams of repeats decode as they say.
  EXPECT_EQ(DecodeLzString(qvtest::dxapack::LzOfRepeats("ab", "xyz", 20, "T")), "abxyzxyzxyzxyzxyzxyT");
  EXPECT_EQ(DecodeLzString(qvtest::dxapack::LzOfRepeats("ab", "xyz", 8, "T")), "abxyzxyT");
  // A stream that repeats a few bytes to a gigabyte is walked as it stands.
  const std::string repeats = qvtest::dxapack::LzOfRepeats("head", "<var>,var9=0\r\n", 1u << 30, "tail");
  EXPECT_LT(repeats.size(), 600u * 1024);
  EXPECT_TRUE(LzStreamComplete(repeats.data(), repeats.size(), 1u << 30));
  EXPECT_FALSE(LzStreamComplete(repeats.data(), repeats.size(), (1u << 30) - 1));
  EXPECT_FALSE(LzStreamComplete(repeats.data(), repeats.size() - 1, 1u << 30));
}

// Items at the edges of the block loop's chunks (the first ends 8 KiB into
// the body; 4 KiB, the size it had, is kept for when it is tuned again): an
// escaped escape, matches and a match without
// distance bytes whose escape, code or distance bytes fall on either side,
// distance fields holding the escape byte; literal runs around the lengths
// where the copy of a run changes its way; runs longer than a chunk.
TEST(LzDecoder, BlockLoopEdges) {
  std::mt19937 rng(3);
  const auto literals = [&](std::size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(0x11 + rng() % 200);  // never the escape 0x10
    return s;
  };
  struct Case {
    std::string name, body;
  };
  std::vector<Case> cases;
  const std::vector<std::pair<const char*, std::string>> items = {
      {"escaped escape", "\x10\x10"},
      {"match, 1 distance byte", LzMatch(9, 200)},
      {"match, both distance bytes the escape", LzMatch(40, 0x1011)},
      {"match, its distance byte the escape", LzMatch(5, 0x11)},
      {"no distance bytes", std::string("\x10\x03", 2)},
  };
  for (std::size_t chunk : {4096u, 8192u}) {
    for (std::size_t at = chunk - 6; at <= chunk + 1; ++at) {
      for (const auto& [what, item] : items) {
        std::string body = literals(300) + LzMatch(50, 299);
        body += literals(at - body.size()) + item + literals(500) + LzLiterals(literals(40) + "\x10") + literals(5000);
        cases.push_back({std::string(what) + " at body byte " + std::to_string(at), body});
      }
    }
  }
  for (std::size_t run : {191u, 192u, 255u, 256u, 257u, 319u, 320u, 321u, 5000u, 9000u}) {
    std::string body = literals(300);
    for (int i = 0; i < 20; ++i) body += LzMatch(4 + i, 1 + rng() % 290) + literals(run) + "\x10\x10";
    cases.push_back({"runs of " + std::to_string(run), body});
  }
  const int before = LimitLzVectorBytes(64);
  for (const auto& c : cases) {
    bool complete = false;
    std::size_t size = 0;
    ReferenceLz(Lz(1u << 24, 0x10, c.body), 1u << 24, &complete, &size);
    const std::string stream = Lz(static_cast<std::uint32_t>(size), 0x10, c.body);
    for (const std::size_t capacity : {size, size - 1, size - 300}) {
      const std::string want = ReferenceLz(stream, capacity, &complete);
      ASSERT_EQ(complete, capacity == size);
      for (const int vectorBytes : {16, 32, 64}) {
        SCOPED_TRACE(testing::Message() << c.name << ", capacity " << capacity << ", vectors up to " << vectorBytes
                                        << " bytes");
        LimitLzVectorBytes(vectorBytes);
        std::string out(capacity + 64, '#');
        const std::vector<char> exact(stream.begin(), stream.end());  // a read past it shows under ASan
        DecodeLz(exact.data(), exact.size(), out.data(), capacity, &complete);
        EXPECT_EQ(out.substr(0, capacity), want);
        EXPECT_EQ(out.substr(capacity), std::string(64, '#'));
        EXPECT_EQ(complete, capacity == size);
      }
    }
  }
  LimitLzVectorBytes(before);
}

}  // namespace
