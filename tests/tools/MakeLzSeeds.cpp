// Writes the LZ fuzz target's seeds: streams of the test packer's LZ writer,
// each a little over three of the block loop's 8 KiB input chunks, of data
// like that in real archives: a scenario's script text (short runs among
// dense matches), a PNG-like picture (long literal runs, sparse escapes) and
// a picture with runs of one colour (long matches at short distances). The
// data comes from fixed seeds, so the files are the same on every run:
//   build/tests/qv_make_lz_seeds tests/fuzz/corpus/DecodeLz
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include "support/DxaPacker.h"

namespace {

// Three chunks and some bytes into a fourth.
constexpr std::size_t kStreamSize = 3 * 8192 + 1024;

void Put32(std::string& s, std::uint32_t v, bool bigEndian) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (bigEndian ? 24 - 8 * i : 8 * i));
}

std::string ScriptText(std::size_t size) {
  static const char* const kWords[] = {
      "the",   "rain",     "window", "she",      "looked",   "at",     "a",       "quiet",   "street", "and",
      "said",  "nothing",  "for",    "while",    "umbrella", "bus",    "stop",    "morning", "coffee", "letter",
      "again", "maybe",    "never",  "remember", "station",  "train",  "late",    "we",      "could",  "walk",
      "home",  "together", "under",  "grey",     "sky",      "smiled", "laughed", "turned",  "away",   "there",
  };
  static const char* const kNames[] = {"Mika", "Sora", "Teacher", "Ren"};
  std::mt19937 rng(1);
  std::string text = "; Chapter one: a rainy afternoon\r\n@bg school_gate.png\r\n@bgm rain.ogg loop\r\n";
  while (text.size() < size) {
    const unsigned kind = rng() % 6;
    if (kind == 0) {
      text += "@show " + std::string(kNames[rng() % 4]) + " pose" + std::to_string(rng() % 5) + ".png " +
              std::to_string(rng() % 640) + " " + std::to_string(rng() % 480) + "\r\n";
      continue;
    }
    if (kind == 1) text += "@talk " + std::string(kNames[rng() % 4]) + " ";
    std::string sentence;
    for (unsigned n = 4 + rng() % 12; n > 0; --n) {
      if (!sentence.empty()) sentence += ' ';
      sentence += kWords[rng() % (sizeof kWords / sizeof *kWords)];
    }
    sentence[0] = static_cast<char>(sentence[0] - 'a' + 'A');
    text += (kind == 1 ? "\"" + sentence + ".\"" : sentence + (rng() % 3 == 0 ? "..." : ".")) + "\r\n";
  }
  return text.substr(0, size);
}

std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xEDB88320u & (0 - (crc & 1)));
  }
  return ~crc;
}

void PngChunk(std::string& png, const char* type, const std::string& data) {
  Put32(png, static_cast<std::uint32_t>(data.size()), true);
  const std::string typed = type + data;
  png += typed;
  Put32(png, Crc32(typed), true);
}

// A noisy photograph's rows, filtered as PNG stores them: barely compressible.
std::string NoisyPng(std::size_t size) {
  std::mt19937 rng(2);
  const unsigned width = 200;
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  Put32(ihdr, width, true);
  Put32(ihdr, 1000, true);
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  PngChunk(png, "IHDR", ihdr);
  PngChunk(png, "tEXt", std::string("Software\0assetgen", 17));
  std::string rows;
  for (unsigned y = 0; rows.size() < size; ++y) {
    rows += static_cast<char>(y % 5);  // the row's filter
    for (unsigned x = 0; x < width; ++x) {
      for (unsigned c = 0; c < 3; ++c) rows += static_cast<char>((x + 2 * y + 40 * c) / 3 + rng() % 23);
    }
  }
  PngChunk(png, "IDAT", rows);
  PngChunk(png, "IEND", "");
  return png.substr(0, size);
}

// A flat-coloured picture, 32 bits a pixel after a bitmap-like header: rows
// of runs of one colour with a few noisy pixels, some rows repeating the one
// above.
std::string RunsPicture(std::size_t size) {
  std::mt19937 rng(3);
  const std::size_t width = 320;
  std::string pixels = "BM";
  Put32(pixels, 0, false);
  Put32(pixels, 54, false);
  Put32(pixels, static_cast<std::uint32_t>(width), false);
  std::string row;
  while (pixels.size() < size) {
    if (!row.empty() && rng() % 4 == 0) {
      // Like the row above, with a pixel or two changed.
      for (unsigned n = rng() % 3; n > 0; --n) row[(rng() % row.size()) & ~std::size_t{3}] ^= 0x5A;
    } else {
      row.clear();
      while (row.size() < 4 * width) {
        const std::uint32_t colour = rng();
        const bool noise = rng() % 5 == 0;
        for (unsigned n = noise ? 1 + rng() % 6 : 2 + rng() % 90; n > 0 && row.size() < 4 * width; --n) {
          Put32(row, noise ? static_cast<std::uint32_t>(rng()) : colour, false);
        }
      }
    }
    pixels += row;
  }
  return pixels.substr(0, size);
}

// The stream of the shortest prefix of `make`'s data whose stream reaches
// kStreamSize bytes.
std::string StreamOfSize(const std::function<std::string(std::size_t)>& make) {
  const std::string data = make(4u << 20);
  std::size_t low = 1, high = data.size();
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (qvtest::dxapack::EncodeLz(std::string_view(data).substr(0, mid)).size() >= kStreamSize) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  return qvtest::dxapack::EncodeLz(std::string_view(data).substr(0, low));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  const std::pair<const char*, std::function<std::string(std::size_t)>> seeds[] = {
      {"script-text", ScriptText}, {"noisy-png", NoisyPng}, {"runs-picture", RunsPicture}};
  for (const auto& [name, make] : seeds) {
    const std::string stream = StreamOfSize(make);
    const std::string path = std::string(argv[1]) + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(stream.data(), 1, stream.size(), f) != stream.size() || std::fclose(f) != 0) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    const std::uint32_t decoded = static_cast<unsigned char>(stream[0]) | static_cast<unsigned char>(stream[1]) << 8 |
                                  static_cast<unsigned char>(stream[2]) << 16 |
                                  static_cast<std::uint32_t>(static_cast<unsigned char>(stream[3])) << 24;
    std::printf("%s: %zu bytes, decoding to %u\n", path.c_str(), stream.size(), decoded);
  }
  return 0;
}
