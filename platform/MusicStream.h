// Streamed music: a track keeps its file's bytes and each play decodes them a
// piece at a time as the mixer asks, converted to the device's format. WAV,
// MP3 (libmpg123), Ogg Vorbis (libvorbisfile) and Opus (libopusfile).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Internal.h"

namespace platform {

enum class MusicCodec { Wav, Mp3, Vorbis, Opus };

struct EncodedMusic {
  std::vector<std::uint8_t> bytes;
  MusicCodec codec = MusicCodec::Wav;
  int rate = 0;           // the file's own rate
  long long frames = -1;  // its length in frames at that rate, as its headers tell; -1 unknown
};

// The format every play is converted to: the mixer's output.
struct DeviceFormat {
  int rate = 44100;
  SDL_AudioFormat format = AUDIO_S16SYS;
  int channels = 2;
};

// Readies the decoders' libraries once, on the main thread.
bool StartMusicDecoders();

// The bytes as a streamed track, or null when they are no format read here or
// no decoder opens on them.
std::shared_ptr<const EncodedMusic> ProbeMusic(std::vector<std::uint8_t> bytes);

// Whether the bytes start as an MP3 file does: an ID3 tag or a frame sync.
bool LooksLikeMp3(const std::vector<std::uint8_t>& bytes);

class MusicDecoder;

// One play of a streamed track. Made on the main thread (its first decoder
// opens there); then only the mixer's thread (or the headless pull) fills
// from it, while the main thread reads finished(). Looped, at the end of the
// file the decoder starts again at its beginning with a fresh conversion, so
// that every round gives the samples of the first.
class StreamPlay {
 public:
  StreamPlay(std::shared_ptr<const EncodedMusic> music, const DeviceFormat& device, bool looped);
  ~StreamPlay();
  StreamPlay(const StreamPlay&) = delete;
  StreamPlay& operator=(const StreamPlay&) = delete;

  // Writes up to `length` bytes of the device's samples into out, decoding
  // what it needs; returns how many it wrote (the rest of out is untouched).
  // Fewer than asked only once the play has finished.
  int Fill(std::uint8_t* out, int length);
  // The play has ended (not looped, at the end of its file) or its file broke
  // on the way (a decoder error: the play stops there).
  bool Finished() const { return finished_.load(std::memory_order_acquire); }
  bool Broken() const { return broken_.load(std::memory_order_acquire); }

 private:
  bool Advance();
  bool Open();
  bool StartRound();
  void Stop(bool broken);

  std::shared_ptr<const EncodedMusic> music_;
  DeviceFormat device_;
  bool looped_;
  std::unique_ptr<MusicDecoder> decoder_;
  SDL_AudioStream* stream_ = nullptr;
  std::vector<std::uint8_t> piece_;
  bool roundEnded_ = false;
  long long roundBytes_ = 0;
  std::atomic<bool> finished_{false}, broken_{false};
};

}  // namespace platform
