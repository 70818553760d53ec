// Writes the WAV fuzz target's seeds: a small valid file of each encoding the
// viewer plays (PCM of 8, 16, 24 and 32 bits, float of 32 and 64 bits, A-law,
// mu-law, Microsoft and IMA ADPCM, plain and extensible headers, a chunk
// before the samples, a data chunk that claims more than the file holds).
// The samples come from a fixed seed, so the files are the same on every run:
//   build/tests/qv_make_wav_seeds tests/fuzz/corpus/WavDecode
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

void Put16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, std::uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

struct Format {
  unsigned tag = 1;
  unsigned channels = 1;
  std::uint32_t rate = 8000;
  unsigned blockAlign = 0;
  unsigned bits = 16;
  std::string extra;  // after the 16 common bytes, its size word included
};

// 0xFFFE with the plain tag's sub-format GUID.
std::string Extensible(unsigned bits, unsigned channels, unsigned tag) {
  std::string e;
  Put16(e, 22);
  Put16(e, bits);
  Put32(e, channels == 1 ? 0x4 : 0x3);
  Put16(e, tag);
  const unsigned char tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  e.append(reinterpret_cast<const char*>(tail), sizeof tail);
  return e;
}

std::string Wav(const Format& f, const std::string& data, const std::string& before = "", std::uint32_t dataClaim = 0) {
  std::string fmt;
  Put16(fmt, f.tag);
  Put16(fmt, f.channels);
  Put32(fmt, f.rate);
  Put32(fmt, f.rate * f.blockAlign);
  Put16(fmt, f.blockAlign);
  Put16(fmt, f.bits);
  fmt += f.extra;
  std::string body = "WAVEfmt ";
  Put32(body, static_cast<std::uint32_t>(fmt.size()));
  body += fmt;
  if (fmt.size() & 1) body += '\0';
  body += before;
  body += "data";
  Put32(body, dataClaim ? dataClaim : static_cast<std::uint32_t>(data.size()));
  body += data;
  std::string file = "RIFF";
  Put32(file, static_cast<std::uint32_t>(body.size()));
  return file + body;
}

// A tone with some noise, as samples from -1 to 1.
std::vector<double> Tone(std::size_t count) {
  std::mt19937 rng(7);
  std::vector<double> v(count);
  for (std::size_t i = 0; i < count; ++i)
    v[i] = 0.6 * std::sin(static_cast<double>(i) * 0.07) + (static_cast<double>(rng() % 1000) / 1000.0 - 0.5) * 0.2;
  return v;
}

std::string Pcm(unsigned bits, unsigned channels, std::size_t frames) {
  std::string d;
  for (double x : Tone(frames * channels)) {
    if (bits == 8) {
      d += static_cast<char>(static_cast<int>(128 + x * 120));
    } else {
      const long long v = static_cast<long long>(x * ((1LL << (bits - 1)) - 1));
      for (unsigned b = 0; b < bits / 8; ++b) d += static_cast<char>((v >> (8 * b)) & 0xFF);
    }
  }
  return d;
}

std::string Floats(unsigned bits, unsigned channels, std::size_t frames) {
  std::string d;
  for (double x : Tone(frames * channels)) {
    if (bits == 32) {
      const float f = static_cast<float>(x);
      d.append(reinterpret_cast<const char*>(&f), 4);
    } else {
      d.append(reinterpret_cast<const char*>(&x), 8);
    }
  }
  return d;
}

// Companded bytes: any byte is a sample, so the tone's bits stand in for them.
std::string Companded(std::size_t count) {
  std::string d;
  for (double x : Tone(count)) d += static_cast<char>(static_cast<int>((x + 1) * 127.5));
  return d;
}

// ADPCM blocks: each block's header within its ranges, then nibbles.
std::string AdpcmBlocks(bool microsoft, unsigned channels, unsigned blockAlign, int blocks) {
  std::mt19937 rng(11);
  std::string d;
  for (int b = 0; b < blocks; ++b) {
    std::string block;
    if (microsoft) {
      for (unsigned c = 0; c < channels; ++c) block += static_cast<char>(rng() % 7);
      for (unsigned c = 0; c < channels; ++c) Put16(block, 16 + rng() % 200);
      for (unsigned c = 0; c < 2 * channels; ++c) Put16(block, rng() & 0xFFFF);
    } else {
      for (unsigned c = 0; c < channels; ++c) {
        Put16(block, rng() & 0xFFFF);
        block += static_cast<char>(rng() % 89);
        block += '\0';
      }
    }
    while (block.size() < blockAlign) block += static_cast<char>(rng() & 0xFF);
    d += block;
  }
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  std::vector<std::pair<std::string, std::string>> seeds;

  seeds.push_back({"pcm8-mono", Wav({1, 1, 8000, 1, 8, ""}, Pcm(8, 1, 300))});
  seeds.push_back({"pcm16-stereo", Wav({1, 2, 22050, 4, 16, ""}, Pcm(16, 2, 300))});
  seeds.push_back({"pcm24-stereo", Wav({1, 2, 44100, 6, 24, ""}, Pcm(24, 2, 200))});
  seeds.push_back({"pcm32-mono", Wav({1, 1, 48000, 4, 32, ""}, Pcm(32, 1, 200))});
  seeds.push_back({"float32-stereo", Wav({3, 2, 32000, 8, 32, ""}, Floats(32, 2, 150))});
  seeds.push_back({"float64-mono", Wav({3, 1, 16000, 8, 64, ""}, Floats(64, 1, 150))});
  seeds.push_back({"alaw-mono", Wav({6, 1, 8000, 1, 8, ""}, Companded(400))});
  seeds.push_back({"mulaw-stereo", Wav({7, 2, 8000, 2, 8, ""}, Companded(400))});
  seeds.push_back(
      {"pcm24-extensible", Wav({0xFFFE, 2, 44100, 6, 24, Extensible(24, 2, 1)}, Pcm(24, 2, 200))});
  seeds.push_back(
      {"float32-extensible", Wav({0xFFFE, 1, 22050, 4, 32, Extensible(32, 1, 3)}, Floats(32, 1, 200))});
  {
    // Microsoft ADPCM with its seven standard coefficient pairs.
    const int pairs[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
    for (unsigned channels : {1u, 2u}) {
      const unsigned align = 64 * channels;
      std::string extra;
      Put16(extra, 32);
      Put16(extra, 2 + (align - 7 * channels) * 2 / channels);
      Put16(extra, 7);
      for (const auto& p : pairs) {
        Put16(extra, static_cast<unsigned>(p[0]) & 0xFFFF);
        Put16(extra, static_cast<unsigned>(p[1]) & 0xFFFF);
      }
      seeds.push_back({"msadpcm-" + std::to_string(channels),
                       Wav({2, channels, 22050, align, 4, extra}, AdpcmBlocks(true, channels, align, 3))});
    }
  }
  for (unsigned channels : {1u, 2u}) {
    const unsigned align = 36 * channels;
    std::string extra;
    Put16(extra, 2);
    Put16(extra, 1 + (align - 4 * channels) / (4 * channels) * 8);
    seeds.push_back({"imaadpcm-" + std::to_string(channels),
                     Wav({0x11, channels, 11025, align, 4, extra}, AdpcmBlocks(false, channels, align, 3))});
  }
  {
    // A list chunk of odd size (padded) before the samples.
    std::string list = "LIST";
    Put32(list, 13);
    list += "INFOISFT";
    Put32(list, 1);
    list += "x";
    list += '\0';
    seeds.push_back({"chunk-before-data", Wav({1, 1, 8000, 2, 16, ""}, Pcm(16, 1, 100), list)});
  }
  // A data chunk that claims more than there is, cut part-way through a frame.
  seeds.push_back({"data-cut-short", Wav({1, 2, 8000, 4, 16, ""}, Pcm(16, 2, 100) + "xy", "", 100000)});

  for (const auto& [name, bytes] : seeds) {
    const std::string path = dir + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
