// Fuzzes WAV music: the head reader on the bytes, and for a head it accepts,
// the whole file played as the mixer plays it (the file read into the play's
// buffer through the file access, decoded a piece at a time, converted to the
// device's format), once to its end and, looped, into a second round. Whatever
// the bytes, a play gives no more than the samples its head announces, a play
// that does not break ends, and a looped play's second round repeats its
// first. Seeds: build/tests/qv_make_wav_seeds tests/fuzz/corpus/WavDecode
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/MusicStream.h"
#include "platform/WavStream.h"

namespace {

// The file the play reads, one per process, removed when it ends.
const std::string& FilePath() {
  static const std::string path = [] {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/qv-fuzz-wav-" + std::to_string(getpid()) + ".wav";
  }();
  static const bool removal = std::atexit([] { std::remove(path.c_str()); }) == 0;
  (void)removal;
  return path;
}

// Pulls up to `most` bytes of the play in the mixer's pieces.
std::vector<std::uint8_t> Pull(platform::StreamPlay& play, std::size_t most) {
  std::vector<std::uint8_t> all;
  std::vector<std::uint8_t> piece(16384);
  while (all.size() < most) {
    const int want = static_cast<int>(std::min(piece.size(), most - all.size()));
    const int got = play.FillReading(piece.data(), want);
    if (got < 0 || got > want) std::abort();
    all.insert(all.end(), piece.begin(), piece.begin() + got);
    if (got < want) break;
  }
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::WavLayout layout;
  std::size_t served = 0;
  const bool accepted = platform::ReadWavHead(
      [&](void* buffer, int n) {
        const std::size_t k = std::min(size - served, static_cast<std::size_t>(n));
        std::memcpy(buffer, data + served, k);
        served += k;
        return static_cast<int>(k);
      },
      static_cast<std::int64_t>(size), layout);
  if (!accepted) return 0;
  // The samples lie in the file, in whole blocks.
  if (layout.dataOffset < 12 || layout.dataSize < 0 ||
      layout.dataOffset + layout.dataSize > static_cast<std::int64_t>(size) || layout.blockAlign <= 0 ||
      layout.dataSize % layout.blockAlign != 0 || layout.PieceInBytes() <= 0 || layout.PieceOutBytes() <= 0)
    std::abort();

  std::FILE* f = std::fopen(FilePath().c_str(), "wb");
  if (!f) return 0;
  const bool written = std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !written) return 0;
  auto music = std::make_shared<platform::EncodedMusic>();
  music->codec = platform::MusicCodec::Wav;
  music->path = FilePath();
  music->wav = layout;
  music->rate = layout.rate;
  music->frames = layout.Frames();

  const platform::DeviceFormat device;
  const int frameBytes = device.channels * static_cast<int>(SDL_AUDIO_BITSIZE(device.format) / 8);
  // The announced frames at the device's rate, and some for the rate
  // conversion's rounding.
  const std::size_t most =
      (static_cast<std::size_t>(music->frames) * static_cast<std::size_t>(device.rate) /
           static_cast<std::size_t>(layout.rate) +
       4096) *
      static_cast<std::size_t>(frameBytes);

  std::vector<std::uint8_t> once;
  bool broken = false;
  {
    platform::StreamPlay play(music, device, false);
    once = Pull(play, most + 1);
    if (once.size() > most || !play.Finished()) std::abort();
    broken = play.Broken();
  }
  // A looped play: its first round as the single play, then the same again.
  // Kept to short rounds, for the fuzzer's pace.
  if (broken || once.empty() || once.size() > (4u << 20)) return 0;
  platform::StreamPlay looped(music, device, true);
  const std::vector<std::uint8_t> twice = Pull(looped, 2 * once.size());
  if (twice.size() != 2 * once.size() ||
      std::memcmp(twice.data(), once.data(), once.size()) != 0 ||
      std::memcmp(twice.data() + once.size(), once.data(), once.size()) != 0)
    std::abort();
  return 0;
}
