// Streamed music: each play decodes its track a piece at a time as the mixer
// asks, converted to the device's format. WAV is read from its file while it
// plays, through a bounded buffer the main thread keeps filled; MP3
// (libmpg123), Ogg Vorbis (libvorbisfile) and Opus (libopusfile), a few
// megabytes for minutes, keep the file's bytes from the track's first play.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Internal.h"
#include "platform/WavStream.h"

namespace platform {

enum class MusicCodec { Wav, Mp3, Vorbis, Opus };

struct EncodedMusic {
  MusicCodec codec = MusicCodec::Wav;
  std::string path;       // read through the file access
  int rate = 0;           // the file's own rate
  long long frames = -1;  // its length in frames at that rate, as its headers tell; -1 unknown
  // MP3, Ogg Vorbis and Opus: the file's bytes, read on the main thread at the
  // track's first play (ReadMusicBytes) and kept, unchanged, from then on.
  std::vector<std::uint8_t> bytes;
  bool bytesRead = false;
  // WAV: where its samples lie in the file and how they are stored.
  WavLayout wav;
};

// The format every play is converted to: the mixer's output.
struct DeviceFormat {
  int rate = 44100;
  SDL_AudioFormat format = AUDIO_S16SYS;
  int channels = 2;
};

// Readies the decoders' libraries once, on the main thread.
bool StartMusicDecoders();

// The file as a streamed track, from its head alone (a WAV file's chunks up
// to its samples, the first pages or frames of the others), or null when it
// is no format read here or no decoder opens on it.
std::shared_ptr<EncodedMusic> ProbeMusicFile(const char* path);
// Reads the file's bytes for a codec that keeps them (main thread), once;
// false when the file no longer reads or decodes.
bool ReadMusicBytes(EncodedMusic& music);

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
  // Fewer than asked once the play has finished, or while the file's bytes
  // it needs have not been read yet (the play goes on when they are).
  int Fill(std::uint8_t* out, int length);
  // Main thread: reads on in the file, at most `budget` bytes, into the
  // play's buffer (a WAV file's play; others read nothing). The bytes read.
  std::size_t ReadAhead(std::size_t budget);
  // Fill for a caller on the main thread (headless), reading the file as the
  // decoding needs it.
  int FillReading(std::uint8_t* out, int length);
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
  class WavFeed;
  std::unique_ptr<WavFeed> feed_;  // a WAV file's reading, main thread
  std::unique_ptr<MusicDecoder> decoder_;
  SDL_AudioStream* stream_ = nullptr;
  std::vector<std::uint8_t> piece_;
  bool roundEnded_ = false;
  long long roundBytes_ = 0;
  std::atomic<bool> finished_{false}, broken_{false};
};

}  // namespace platform
