// The LZ and Huffman decoders: the format's exact cases, round trips through
// the test packer's writers, and damaged streams.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/DxaPacker.h"
#include "fileaccess/ArchiveInternal.h"

namespace {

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
       std::string("abc") + [] { std::string s; for (int i = 0; i < 67; ++i) s += "abc"[i % 3]; return s; }()},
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

std::string Sample(int kind, std::size_t n) {
  std::mt19937 rng(static_cast<unsigned>(kind * 7919 + n));
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    switch (kind) {
      case 0: s[i] = static_cast<char>(rng()); break;                          // noise
      case 1: s[i] = "scenario,text,"[i % 14]; break;                           // repetitive
      case 2: s[i] = static_cast<char>(rng() % 4 == 0 ? rng() % 256 : 'a'); break;  // skewed
      case 3: s[i] = static_cast<char>((i / 300) & 0xFF); break;                // long runs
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
      EXPECT_EQ(DecodeLzString(dxapack::EncodeLz(data), &complete), data);
      EXPECT_TRUE(complete);
      EXPECT_EQ(DecodeHuffmanString(dxapack::EncodeHuffman(data), &complete), data);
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
  for (int i = 0; i < 256; ++i) stepping.append(static_cast<std::size_t>((i * 37) % 11 + (i % 2 ? 40 : 1)), static_cast<char>(i));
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
    std::string stream = dxapack::EncodeHuffman(c.data);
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
  std::string stream = dxapack::EncodeHuffman(data);
  bool complete = false;
  EXPECT_EQ(DecodeHuffmanString(stream, &complete), data);
  EXPECT_TRUE(complete);
}

TEST(HuffmanDecoder, DamagedStreamsAreReportedAndBounded) {
  const std::string data = Sample(2, 5000);
  const std::string stream = dxapack::EncodeHuffman(data);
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

}  // namespace
