#include "platform/WavStream.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::int16_t S16(const std::uint8_t* p) { return static_cast<std::int16_t>(Le16(p)); }

constexpr int kTagPcm = 1, kTagMsAdpcm = 2, kTagFloat = 3, kTagALaw = 6, kTagMuLaw = 7, kTagImaAdpcm = 0x11,
              kTagExtensible = 0xFFFE;
// The sub-format of an extensible header is a GUID whose first two bytes are
// the plain format's tag and whose other fourteen are these.
constexpr std::uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Frames of PCM-like samples decoded in one step: as many as the mixer reads
// of a file it decodes in full.
constexpr int kPieceFrames = 1024;
// Header values are the file's word. More channels than a conversion takes,
// or a rate so low that a piece converted to the device's would be huge, is
// no file this plays.
constexpr int kMaxChannels = 8;
constexpr int kMinRate = 1000, kMaxRate = 768000;
// The "fmt " chunk is read whole up to this (a Microsoft ADPCM table of 256
// coefficient pairs is 1044 bytes); the rest is skipped.
constexpr std::uint32_t kFmtRead = 4096;

bool ReadExactly(const std::function<int(void*, int)>& read, void* buffer, int n) {
  auto* at = static_cast<std::uint8_t*>(buffer);
  while (n > 0) {
    const int got = read(at, n);
    if (got <= 0) return false;
    at += got;
    n -= got;
  }
  return true;
}

bool Skip(const std::function<int(void*, int)>& read, std::int64_t n) {
  std::uint8_t scrap[16384];
  while (n > 0) {
    const int step = static_cast<int>(std::min<std::int64_t>(n, sizeof scrap));
    if (!ReadExactly(read, scrap, step)) return false;
    n -= step;
  }
  return true;
}

// The layout of the "fmt " chunk's bytes, false for a format not played.
bool ReadFormat(const std::uint8_t* f, std::uint32_t size, WavLayout& w) {
  if (size < 16) return false;
  int tag = Le16(f);
  w.channels = Le16(f + 2);
  const std::uint32_t rate = Le32(f + 4);
  w.blockAlign = Le16(f + 12);
  w.bits = Le16(f + 14);
  if (tag == kTagExtensible) {
    if (size < 40 || Le16(f + 16) < 22 || std::memcmp(f + 26, kGuidTail, sizeof kGuidTail) != 0) return false;
    tag = Le16(f + 24);
    if (tag == kTagMsAdpcm || tag == kTagImaAdpcm || tag == kTagExtensible) return false;
  }
  if (w.channels < 1 || w.channels > kMaxChannels || rate < kMinRate || rate > kMaxRate) return false;
  w.rate = static_cast<int>(rate);
  const int n = w.channels;
  switch (tag) {
    case kTagPcm:
      w.encoding = WavLayout::Pcm;
      if (w.bits != 8 && w.bits != 16 && w.bits != 24 && w.bits != 32) return false;
      w.output = w.bits == 8 ? AUDIO_U8 : w.bits == 16 ? AUDIO_S16LSB : AUDIO_S32LSB;
      break;
    case kTagFloat:
      w.encoding = WavLayout::Float;
      if (w.bits != 32 && w.bits != 64) return false;
      w.output = AUDIO_F32LSB;
      break;
    case kTagALaw:
    case kTagMuLaw:
      w.encoding = tag == kTagALaw ? WavLayout::ALaw : WavLayout::MuLaw;
      if (w.bits != 8) return false;
      w.output = AUDIO_S16LSB;
      break;
    case kTagMsAdpcm: {
      w.encoding = WavLayout::MsAdpcm;
      if (w.bits != 4 || size < 22 || Le16(f + 16) < 4 || w.blockAlign < 7 * n) return false;
      const int pairs = Le16(f + 20);
      if (pairs < 1 || pairs > 256 || size < 22u + 4u * static_cast<std::uint32_t>(pairs)) return false;
      w.coefficients.resize(static_cast<std::size_t>(pairs) * 2);
      for (int i = 0; i < pairs * 2; ++i) w.coefficients[static_cast<std::size_t>(i)] = S16(f + 22 + 2 * i);
      w.blockFrames = 2 + (w.blockAlign - 7 * n) * 2 / n;
      w.output = AUDIO_S16LSB;
      return true;
    }
    case kTagImaAdpcm:
      w.encoding = WavLayout::ImaAdpcm;
      if (w.bits != 4 || w.blockAlign < 4 * n) return false;
      w.blockFrames = 1 + (w.blockAlign - 4 * n) / (4 * n) * 8;
      w.output = AUDIO_S16LSB;
      return true;
    default: return false;
  }
  // Samples one after another: a frame is a sample of each channel.
  w.blockAlign = n * (w.bits / 8);
  w.blockFrames = 1;
  return true;
}

// G.711's expansions of A-law and mu-law bytes to 16-bit samples.
std::int16_t ExpandALaw(std::uint8_t a) {
  a ^= 0x55;
  const int segment = (a >> 4) & 7;
  int magnitude = (a & 0x0F) << 4 | 8;
  if (segment > 0) magnitude = (magnitude | 0x100) << (segment - 1);
  return static_cast<std::int16_t>(a & 0x80 ? magnitude : -magnitude);
}

std::int16_t ExpandMuLaw(std::uint8_t u) {
  u = static_cast<std::uint8_t>(~u);
  const int magnitude = (((u & 0x0F) << 3) + 0x84) << ((u >> 4) & 7);
  return static_cast<std::int16_t>(u & 0x80 ? 0x84 - magnitude : magnitude - 0x84);
}

std::int16_t Clamp16(long long v) { return static_cast<std::int16_t>(std::clamp<long long>(v, -32768, 32767)); }

void Put16(std::uint8_t* out, std::int16_t v) {
  out[0] = static_cast<std::uint8_t>(v);
  out[1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
}

// One Microsoft ADPCM block: per channel a predictor's index, a step and the
// two first samples (second one first), then a nibble per channel and frame,
// high nibble first.
int DecodeMsAdpcm(const WavLayout& w, const std::uint8_t* in, int inBytes, std::uint8_t* out) {
  static constexpr int kAdapt[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};
  const int n = w.channels;
  if (inBytes < 7 * n) return 0;
  const int frames = std::min(w.blockFrames, 2 + (inBytes - 7 * n) * 2 / n);
  int c1[kMaxChannels], c2[kMaxChannels], delta[kMaxChannels], s1[kMaxChannels], s2[kMaxChannels];
  const int pairs = static_cast<int>(w.coefficients.size() / 2);
  for (int c = 0; c < n; ++c) {
    if (in[c] >= pairs) return -1;
    c1[c] = w.coefficients[in[c] * 2u];
    c2[c] = w.coefficients[in[c] * 2u + 1];
    delta[c] = S16(in + n + 2 * c);
    s1[c] = S16(in + 3 * n + 2 * c);
    s2[c] = S16(in + 5 * n + 2 * c);
    Put16(out + 2 * c, static_cast<std::int16_t>(s2[c]));
    if (frames > 1) Put16(out + 2 * (n + c), static_cast<std::int16_t>(s1[c]));
  }
  const std::uint8_t* nibbles = in + 7 * n;
  for (int k = 0; k < (frames - 2) * n; ++k) {
    const int c = k % n;
    const int nibble = k & 1 ? nibbles[k / 2] & 0x0F : nibbles[k / 2] >> 4;
    const long long predicted = (static_cast<long long>(s1[c]) * c1[c] + static_cast<long long>(s2[c]) * c2[c]) / 256;
    const std::int16_t sample = Clamp16(predicted + static_cast<long long>(nibble >= 8 ? nibble - 16 : nibble) * delta[c]);
    // The step grows without a bound of its own; held where a sample saturates anyway.
    delta[c] = static_cast<int>(std::clamp<long long>(static_cast<long long>(delta[c]) * kAdapt[nibble] / 256, 16,
                                                      1 << 20));
    s2[c] = s1[c];
    s1[c] = sample;
    Put16(out + 2 * (2 * n + k), sample);
  }
  return frames * n * 2;
}

// One IMA ADPCM block: per channel a first sample and a step index, then
// groups of four bytes per channel, eight samples each, low nibble first.
int DecodeImaAdpcm(const WavLayout& w, const std::uint8_t* in, int inBytes, std::uint8_t* out) {
  static constexpr int kSteps[89] = {
      7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
      31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
      130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
      544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
      2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
      9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
  static constexpr int kIndexStep[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
  const int n = w.channels;
  if (inBytes < 4 * n) return 0;
  const int groups = std::min((w.blockFrames - 1) / 8, (inBytes - 4 * n) / (4 * n));
  const int frames = 1 + groups * 8;
  for (int c = 0; c < n; ++c) {
    int predicted = S16(in + 4 * c);
    int index = in[4 * c + 2];
    if (index > 88) return -1;
    Put16(out + 2 * c, static_cast<std::int16_t>(predicted));
    for (int g = 0; g < groups; ++g) {
      const std::uint8_t* bytes = in + 4 * n + (g * n + c) * 4;
      for (int j = 0; j < 8; ++j) {
        const int nibble = j & 1 ? bytes[j / 2] >> 4 : bytes[j / 2] & 0x0F;
        const int step = kSteps[index];
        int difference = step >> 3;
        if (nibble & 4) difference += step;
        if (nibble & 2) difference += step >> 1;
        if (nibble & 1) difference += step >> 2;
        predicted = Clamp16(nibble & 8 ? predicted - difference : predicted + difference);
        index = std::clamp(index + kIndexStep[nibble & 7], 0, 88);
        Put16(out + 2 * ((1 + g * 8 + j) * n + c), static_cast<std::int16_t>(predicted));
      }
    }
  }
  return frames * n * 2;
}

}  // namespace

long long WavLayout::Frames() const { return blockAlign > 0 ? dataSize / blockAlign * blockFrames : 0; }

int WavLayout::PieceInBytes() const { return blockFrames > 1 ? blockAlign : blockAlign * kPieceFrames; }

int WavLayout::PieceOutBytes() const {
  const int sampleBytes = SDL_AUDIO_BITSIZE(output) / 8;
  return (blockFrames > 1 ? blockFrames : kPieceFrames) * channels * sampleBytes;
}

bool ReadWavHead(const std::function<int(void*, int)>& read, std::int64_t fileSize, WavLayout& out) {
  std::uint8_t riff[12];
  if (!ReadExactly(read, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
    return false;
  WavLayout w;
  bool haveFormat = false;
  std::int64_t at = 12;
  for (;;) {
    std::uint8_t head[8];
    if (!ReadExactly(read, head, 8)) return false;
    at += 8;
    const std::uint32_t size = Le32(head + 4);
    if (std::memcmp(head, "data", 4) == 0) {
      if (!haveFormat) return false;
      w.dataOffset = at;
      w.dataSize = fileSize >= 0 ? std::min<std::int64_t>(size, std::max<std::int64_t>(fileSize - at, 0)) : size;
      // Whole frames, and whole ADPCM blocks: a last block cut short is
      // left out, as SDL's loader leaves it.
      w.dataSize -= w.dataSize % w.blockAlign;
      out = std::move(w);
      return true;
    }
    std::int64_t skip = static_cast<std::int64_t>(size) + (size & 1);
    if (std::memcmp(head, "fmt ", 4) == 0) {
      // A second format chunk is not one this reads.
      if (haveFormat) return false;
      std::vector<std::uint8_t> format(std::min(size, kFmtRead));
      if (!ReadExactly(read, format.data(), static_cast<int>(format.size())) ||
          !ReadFormat(format.data(), static_cast<std::uint32_t>(format.size()), w))
        return false;
      haveFormat = true;
      skip -= static_cast<std::int64_t>(format.size());
    }
    if (!Skip(read, skip)) return false;
    at += static_cast<std::int64_t>(size) + (size & 1);
  }
}

int DecodeWavPiece(const WavLayout& w, const std::uint8_t* in, int inBytes, std::uint8_t* out) {
  switch (w.encoding) {
    case WavLayout::MsAdpcm: return DecodeMsAdpcm(w, in, inBytes, out);
    case WavLayout::ImaAdpcm: return DecodeImaAdpcm(w, in, inBytes, out);
    case WavLayout::ALaw:
    case WavLayout::MuLaw:
      for (int i = 0; i < inBytes; ++i) Put16(out + 2 * i, w.encoding == WavLayout::ALaw ? ExpandALaw(in[i]) : ExpandMuLaw(in[i]));
      return inBytes * 2;
    case WavLayout::Float:
      if (w.bits == 64) {
        // The conversion takes no 64-bit samples: each is narrowed to 32 bits.
        for (int i = 0; i + 8 <= inBytes; i += 8) {
          double v;
          std::uint64_t bits = static_cast<std::uint64_t>(Le32(in + i)) | static_cast<std::uint64_t>(Le32(in + i + 4)) << 32;
          std::memcpy(&v, &bits, 8);
          const float f = static_cast<float>(v);
          std::uint32_t fb;
          std::memcpy(&fb, &f, 4);
          for (int b = 0; b < 4; ++b) out[i / 2 + b] = static_cast<std::uint8_t>(fb >> (8 * b));
        }
        return inBytes / 2;
      }
      std::memcpy(out, in, static_cast<std::size_t>(inBytes));
      return inBytes;
    case WavLayout::Pcm:
      if (w.bits == 24) {
        // Widened to 32 bits, the sample in the upper three bytes.
        for (int i = 0, o = 0; i + 3 <= inBytes; i += 3, o += 4) {
          out[o] = 0;
          std::memcpy(out + o + 1, in + i, 3);
        }
        return inBytes / 3 * 4;
      }
      std::memcpy(out, in, static_cast<std::size_t>(inBytes));
      return inBytes;
  }
  return -1;
}

std::uint8_t* ByteRing::WriteArea(std::size_t& n) {
  const std::size_t w = written_.load(std::memory_order_relaxed);
  const std::size_t at = w % buffer_.size();
  n = std::min(Room(), buffer_.size() - at);
  return buffer_.data() + at;
}

void ByteRing::Commit(std::size_t n) {
  written_.store(written_.load(std::memory_order_relaxed) + n, std::memory_order_release);
}

bool ByteRing::Take(std::uint8_t* bytes, std::size_t n) {
  const std::size_t r = read_.load(std::memory_order_relaxed);
  if (written_.load(std::memory_order_acquire) - r < n) return false;
  const std::size_t at = r % buffer_.size();
  const std::size_t first = std::min(n, buffer_.size() - at);
  std::memcpy(bytes, buffer_.data() + at, first);
  std::memcpy(bytes + first, buffer_.data(), n - first);
  read_.store(r + n, std::memory_order_release);
  return true;
}

}  // namespace platform
