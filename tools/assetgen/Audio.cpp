/*
 * Builds short sounds in a stereo float buffer and writes them out as audio files. The voice
 * functions (bell, pad, noise hit) each add their samples through Put, so several calls on one
 * buffer mix together. The effects (echo, normalize, edge fades) then reshape the whole buffer in
 * place. WriteWav turns it into 16-bit PCM, and WriteMp3 sends that WAV through the lame encoder.
 */
#include "Audio.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Canvas.h"

namespace {
constexpr double kPi = 3.14159265358979323846;

// Adds to the frame rather than overwriting it, and drops frames past the end. Panning keeps
// constant power: pan -1 gives l=1 and r=0, pan 0 gives about 0.707 on each side, and pan 1 gives
// r=1.
void Put(StereoBuffer& buf, std::size_t i, double v, double pan) {
  if (i >= buf.Frames()) return;
  double l = std::cos((pan + 1) * kPi / 4), r = std::sin((pan + 1) * kPi / 4);
  buf.left[i] += static_cast<float>(v * l);
  buf.right[i] += static_cast<float>(v * r);
}
}  // namespace

// MIDI note 69 is 440 Hz and each semitone scales by 2^(1/12), so note 81 gives 880 Hz and note 60
// gives about 261.6 Hz.
double NoteFrequency(int midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69) / 12.0); }

void AddBell(StereoBuffer& buf, double startSec, double durationSec, double freq, double gain, double pan, double decay,
             double brightness) {
  std::size_t start = static_cast<std::size_t>(startSec * kSampleRate);
  std::size_t n = static_cast<std::size_t>(durationSec * kSampleRate);
  const double partials[] = {1.0, 2.0, 3.0, 4.2};
  const double levels[] = {1.0, brightness, brightness * 0.4, brightness * 0.15};
  for (std::size_t k = 0; k < n; ++k) {
    double t = static_cast<double>(k) / kSampleRate;
    double attack = std::min(1.0, t / 0.004);
    double release = std::min(1.0, (durationSec - t) / 0.05);
    double env = attack * std::max(0.0, release) * std::exp(-decay * t);
    double v = 0;
    for (int p = 0; p < 4; ++p)
      v += levels[p] * std::exp(-decay * p * 0.6 * t) * std::sin(2 * kPi * freq * partials[p] * t);
    Put(buf, start + k, v * env * gain, pan);
  }
}

void AddPad(StereoBuffer& buf, double startSec, double durationSec, double freq, double gain, double pan) {
  std::size_t start = static_cast<std::size_t>(startSec * kSampleRate);
  std::size_t n = static_cast<std::size_t>(durationSec * kSampleRate);
  for (std::size_t k = 0; k < n; ++k) {
    double t = static_cast<double>(k) / kSampleRate;
    double env = std::min(1.0, t / 0.6) * std::min(1.0, std::max(0.0, (durationSec - t) / 0.8));
    // Two sines detuned by ±0.2% beat against each other, with an octave at a quarter level.
    // Dividing by 2.25, the sum of the amplitudes 1+1+0.25, keeps the peak within gain.
    double v = std::sin(2 * kPi * freq * 0.998 * t) + std::sin(2 * kPi * freq * 1.002 * t) +
               0.25 * std::sin(2 * kPi * freq * 2.001 * t);
    Put(buf, start + k, v * env * gain / 2.25, pan);
  }
}

void AddNoiseHit(StereoBuffer& buf, double startSec, double durationSec, double gain, unsigned seed, double pan) {
  std::size_t start = static_cast<std::size_t>(startSec * kSampleRate);
  std::size_t n = static_cast<std::size_t>(durationSec * kSampleRate);
  // A zero state would make xorshift return zero forever, so seed 0 becomes 1.
  std::uint32_t s = seed ? seed : 1;
  double prev = 0;
  for (std::size_t k = 0; k < n; ++k) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    double white = (s & 0xFFFF) / 32767.5 - 1.0;
    // The difference of successive white samples is a first-order high-pass. The exp(-30t)
    // envelope falls to about 37% after 33 ms.
    double hp = white - prev;  // a little brighter than white
    prev = white;
    double t = static_cast<double>(k) / kSampleRate;
    Put(buf, start + k, hp * std::exp(-t * 30) * gain, pan);
  }
}

void AddEcho(StereoBuffer& buf, double delaySec, double feedback, double mix) {
  std::size_t d = static_cast<std::size_t>(delaySec * kSampleRate);
  std::vector<float> l = buf.left, r = buf.right;
  // The right channel at i-d has already been updated when i-d >= d, so echoes recur and cross
  // sides each time. Frames before d get no echo. mix 0 leaves the buffer dry.
  for (std::size_t i = d; i < buf.Frames(); ++i) {
    l[i] += static_cast<float>(r[i - d] * feedback);  // ping-pong
    r[i] += static_cast<float>(l[i - d] * feedback);
  }
  for (std::size_t i = 0; i < buf.Frames(); ++i) {
    buf.left[i] = static_cast<float>(buf.left[i] * (1 - mix) + l[i] * mix);
    buf.right[i] = static_cast<float>(buf.right[i] * (1 - mix) + r[i] * mix);
  }
}

void Normalize(StereoBuffer& buf, double peak) {
  float m = 0;
  // Scales so that the loudest sample of either channel equals peak. A silent buffer returns
  // early, avoiding a division by zero.
  for (std::size_t i = 0; i < buf.Frames(); ++i) m = std::max({m, std::fabs(buf.left[i]), std::fabs(buf.right[i])});
  if (m <= 0) return;
  float k = static_cast<float>(peak / m);
  for (auto& v : buf.left) v *= k;
  for (auto& v : buf.right) v *= k;
}

void FadeEdges(StereoBuffer& buf, double inSec, double outSec) {
  std::size_t in = static_cast<std::size_t>(inSec * kSampleRate), out = static_cast<std::size_t>(outSec * kSampleRate);
  for (std::size_t i = 0; i < buf.Frames(); ++i) {
    double g = 1;
    // Linear ramps: with in=100, frame 50 gets 0.5. A zero length never meets its condition, so
    // nothing is divided by zero.
    if (i < in) g = static_cast<double>(i) / in;
    if (i + out > buf.Frames()) g = std::min(g, static_cast<double>(buf.Frames() - i) / out);
    buf.left[i] = static_cast<float>(buf.left[i] * g);
    buf.right[i] = static_cast<float>(buf.right[i] * g);
  }
}

bool WriteWav(const StereoBuffer& buf, const std::string& path, bool mono) {
  MakeParentDirs(path);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const std::uint16_t channels = mono ? 1 : 2;
  // The header is 44 bytes, which is why the RIFF size is 36 + dataBytes. Mono averages the two
  // channels. Samples are clamped to ±1 and scaled by 32767.
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(buf.Frames() * channels * 2);
  auto u32 = [&](std::uint32_t v) {
    std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
  };
  auto u16 = [&](std::uint16_t v) {
    std::uint8_t b[2] = {std::uint8_t(v), std::uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, f);
  };
  std::fwrite("RIFF", 1, 4, f);
  u32(36 + dataBytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(channels);
  u32(kSampleRate);
  u32(kSampleRate * channels * 2);
  u16(channels * 2);
  u16(16);
  std::fwrite("data", 1, 4, f);
  u32(dataBytes);
  auto sample = [](float v) {
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767)));
  };
  for (std::size_t i = 0; i < buf.Frames(); ++i) {
    if (mono) u16(sample((buf.left[i] + buf.right[i]) * 0.5f));
    else {
      u16(sample(buf.left[i]));
      u16(sample(buf.right[i]));
    }
  }
  // The result reflects only fopen and fclose.
  bool ok = std::fclose(f) == 0;
  if (ok) std::printf("  %s (%.2f s)\n", path.c_str(), static_cast<double>(buf.Frames()) / kSampleRate);
  return ok;
}

bool WriteMp3(const StereoBuffer& buf, const std::string& path, int kbps) {
  // Uses one fixed temporary WAV, which is removed whether or not lame succeeds.
  std::string wav = (std::filesystem::temp_directory_path() / "qv_assetgen_tmp.wav").string();
  if (!WriteWav(buf, wav)) return false;
  MakeParentDirs(path);
  std::string cmd = "lame --quiet --noreplaygain -b " + std::to_string(kbps) + " '" + wav + "' '" + path + "'";
  bool ok = std::system(cmd.c_str()) == 0;
  std::filesystem::remove(wav);
  if (ok) std::printf("  %s (mp3)\n", path.c_str());
  return ok;
}
