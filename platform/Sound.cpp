// Sound: a short sound effect is a chunk decoded in full, with a few play
// buffers, over SDL_mixer's channels. Music, and an effect longer than a few
// seconds, is streamed: the sound keeps its file's bytes (a WAV file: where its
// samples lie) and each play decodes them while it sounds, on a mixer channel
// whose effect supplies the play's samples in place of the silent chunk it
// loops, so the channel's volume, pause and halt work for it as for any sound.
// Headless, no sound is mixed: plays are modelled on the virtual clock, so
// tests can see positions advance and halted plays resume, and a test pulls a
// streamed play's samples as the mixer would.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "fileaccess/FileAccess.h"
#include "platform/Internal.h"
#include "platform/MusicStream.h"
#include "platform/SoundVolume.h"

namespace platform {

int VolumeToHundredthsDb(int volume) {
  if (volume <= 0) return -10000;
  if (volume >= 255) return 0;
  int db = static_cast<int>(5000.0 * std::log10(volume / 255.0));  // truncates toward zero
  return std::max(db, -10000);
}

int MixerVolumeOf(int hundredthsDb) {
  double amplitude = std::pow(10.0, hundredthsDb / 2000.0);
  int v = static_cast<int>(std::lround(amplitude * MIX_MAX_VOLUME));
  return std::clamp(v, 0, MIX_MAX_VOLUME);
}

namespace {

constexpr int kMaxBuffers = 16;
constexpr int kMaxChannels = 256;
// A WAV play's file is read on the main thread: at its start enough for the
// first second or so, then on at the start of each frame, at most this much
// a frame for all plays together (a track's second is at most 768 KiB but
// for files of more channels than music has).
constexpr std::size_t kFirstReadBytes = 256 * 1024;
constexpr std::size_t kFrameReadBytes = 1024 * 1024;

// A sound effect is decoded in full when it loads only when it lasts at most
// this long; a longer one is streamed as music is. Effects are mostly a few
// seconds (the sample's and the system's are 2.6 seconds at most), so they
// keep the samples they always had and start from memory. Decoded in one
// frame, 3 seconds of the dearest codec (Opus, converted from 48 kHz) take
// about 16 ms of a core, Ogg Vorbis about 7 ms and a WAV's rate conversion
// about 4 ms, which leaves the frame room on a busy machine; and 3 seconds of
// the device's samples are 517 KiB, so a list of forty such effects holds
// about 20 MiB.
constexpr int kWholeEffectMs = 3000;
// A compressed file larger than this is no effect of a few seconds: it is
// streamed without being read at the load (its bytes are read at its first
// play, as a track's are).
constexpr std::int64_t kMostShortEffectBytes = 16 << 20;
// FLAC, AIFF and MIDI files, which nothing here streams, are decoded in full
// up to this length: 10 seconds of FLAC decode in about 8 ms of a core, an
// AIFF's rate conversion in about 12 ms, and hold 1.7 MiB of samples (a MIDI
// file's synthesis costs tens of milliseconds however short, as it always did).
constexpr int kMostOtherEffectMs = 10000;
// The rates a sound is recorded at, as the WAV reader takes them.
constexpr double kMinEffectRate = 1000, kMaxEffectRate = 768000;

Mix_Chunk* DecodeChunk(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() > 0x7FFFFFFF) return nullptr;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return nullptr;
  return Mix_LoadWAV_RW(rw, 1);
}

// A chunk holding a copy of the samples, freed with the chunk.
Mix_Chunk* ChunkOf(const std::vector<std::uint8_t>& samples) {
  if (samples.empty() || samples.size() > 0x7FFFFFFF) return nullptr;
  auto* buffer = static_cast<Uint8*>(SDL_malloc(samples.size()));
  if (!buffer) return nullptr;
  std::memcpy(buffer, samples.data(), samples.size());
  Mix_Chunk* chunk = Mix_QuickLoad_RAW(buffer, static_cast<Uint32>(samples.size()));
  if (!chunk) {
    SDL_free(buffer);
    return nullptr;
  }
  chunk->allocated = 1;
  return chunk;
}

int LengthMs(const Mix_Chunk* chunk) {
  const State& s = S();
  long long frameBytes = static_cast<long long>(s.audioChannels) * s.audioSampleBytes;
  return static_cast<int>(chunk->alen / frameBytes * 1000 / s.audioRate);
}

DeviceFormat Device() {
  const State& s = S();
  DeviceFormat device;
  device.rate = s.audioRate;
  device.channels = s.audioChannels;
  device.format = s.audioFormat;
  return device;
}

// The chunk a streamed play's channel loops: device silence, which the play's
// effect replaces with its samples.
Mix_Chunk*& SilentChunk() {
  static Mix_Chunk* chunk = nullptr;
  return chunk;
}

void MakeSilentChunk(const State& s) {
  const int frames = 4096;
  const Uint32 bytes = static_cast<Uint32>(frames * s.audioChannels * s.audioSampleBytes);
  auto* buffer = static_cast<Uint8*>(SDL_malloc(bytes));
  if (!buffer) return;
  std::memset(buffer, s.audioFormat == AUDIO_U8 ? 0x80 : 0, bytes);
  SilentChunk() = Mix_QuickLoad_RAW(buffer, bytes);
  if (SilentChunk()) SilentChunk()->allocated = 1;  // freed with the chunk
  else SDL_free(buffer);
}

// Runs on the mixer's thread with its lock held, for each piece of the
// channel's output: the play decodes what it needs for that piece (a piece of
// the file or two), never the whole file. Past the play's end the silence
// stays.
void StreamEffect(int, void* samples, int length, void* play) {
  static_cast<StreamPlay*>(play)->Fill(static_cast<std::uint8_t*>(samples), length);
}

bool OwnsChannel(int handle, int index, const PlayBuffer& b) {
  const auto& owners = S().channelOwners;
  return b.channel >= 0 && b.channel < static_cast<int>(owners.size()) &&
         owners[b.channel] == std::make_pair(handle, index);
}

long long HeadlessPosition(const Sound& sound, const PlayBuffer& b) {
  long long pos = b.basePosMs;
  if (b.state == PlayBuffer::Playing) pos += S().clockMs - b.startedAt;
  if (b.looped && sound.lengthMs > 0) return pos % sound.lengthMs;
  return std::min<long long>(pos, sound.lengthMs);
}

bool IsPlaying(int handle, const Sound& sound, int index) {
  const PlayBuffer& b = sound.buffers[index];
  if (b.state != PlayBuffer::Playing) return false;
  // A streamed play whose file ended or broke sounds no more.
  if (b.stream && b.stream->Finished()) return false;
  if (S().headless) return b.looped || b.basePosMs + (S().clockMs - b.startedAt) < sound.lengthMs;
  return OwnsChannel(handle, index, b) && Mix_Playing(b.channel) && !Mix_Paused(b.channel);
}

bool IsPaused(int handle, const Sound& sound, int index) {
  const PlayBuffer& b = sound.buffers[index];
  if (b.state != PlayBuffer::Paused) return false;
  if (S().headless) return true;
  return OwnsChannel(handle, index, b) && Mix_Playing(b.channel);
}

// A mixer channel nobody is using (growing the mixer when all are taken), or -1.
int FreeChannel() {
  State& s = S();
  int n = static_cast<int>(s.channelOwners.size());
  for (int ch = 0; ch < n; ++ch) {
    auto [handle, index] = s.channelOwners[ch];
    if (handle < 0 || !Mix_Playing(ch)) return ch;
    // The owner may have been released or moved to another channel.
    Sound* owner = FindSound(handle);
    if (!owner || index >= static_cast<int>(owner->buffers.size()) || owner->buffers[index].channel != ch) return ch;
  }
  if (n >= kMaxChannels) return -1;
  int grown = std::min(kMaxChannels, std::max(16, n * 2));
  grown = Mix_AllocateChannels(grown);
  s.channelOwners.resize(static_cast<std::size_t>(std::max(grown, n)), {-1, -1});
  return grown > n ? n : -1;
}

void StopBuffer(int handle, Sound& sound, int index) {
  PlayBuffer& b = sound.buffers[index];
  if (!S().headless && OwnsChannel(handle, index, b)) {
    // Halting removes the channel's effect under the mixer's lock: after it,
    // the mixer no longer reads the play, which may then be freed.
    Mix_HaltChannel(b.channel);
    if (b.stream) Mix_UnregisterAllEffects(b.channel);
    S().channelOwners[b.channel] = {-1, -1};
  }
  b = PlayBuffer();
}

// The length the music's headers tell, for the headless model of a play.
void SetLengthFromHeaders(Sound& sound) {
  const EncodedMusic& music = *sound.music;
  if (music.frames > 0 && music.rate > 0)
    sound.lengthMs = static_cast<int>(std::min<long long>(music.frames * 1000 / music.rate, 0x7FFFFFFF));
}

void StartBuffer(int handle, Sound& sound, int index, bool looped) {
  State& s = S();
  StopBuffer(handle, sound, index);
  PlayBuffer& b = sound.buffers[index];
  b.looped = looped;
  b.startSerial = ++s.startSerial;
  b.basePosMs = 0;
  b.startedAt = s.clockMs;
  b.state = PlayBuffer::Playing;
  sound.lastBuffer = index;
  if (sound.music) {
    // A codec that keeps its file's bytes reads them at the track's first
    // play; one that no longer reads plays nothing.
    if (sound.music->codec != MusicCodec::Wav) {
      if (!ReadMusicBytes(*sound.music)) {
        b = PlayBuffer();
        return;
      }
      SetLengthFromHeaders(sound);
    }
    // The play's decoder opens here, so that the mixer's first piece of it
    // only decodes, and a WAV file's first bytes are read.
    b.stream = std::make_shared<StreamPlay>(sound.music, Device(), looped);
    b.stream->ReadAhead(kFirstReadBytes);
  }
  if (s.headless) return;
  int ch = FreeChannel();
  if (ch < 0) {
    b = PlayBuffer();
    return;
  }
  s.channelOwners[ch] = {handle, index};
  b.channel = ch;
  Mix_Volume(ch, MixerVolumeOf(VolumeToHundredthsDb(sound.volume)));
  bool started;
  if (b.stream) {
    // The channel is halted first: starting a channel that still sounds
    // would drop the effect registered for this play.
    Mix_HaltChannel(ch);
    Mix_UnregisterAllEffects(ch);
    started = SilentChunk() && Mix_RegisterEffect(ch, StreamEffect, nullptr, b.stream.get()) != 0 &&
              Mix_PlayChannel(ch, SilentChunk(), -1) >= 0;
    if (!started) Mix_UnregisterAllEffects(ch);
  } else {
    started = Mix_PlayChannel(ch, sound.chunk, looped ? -1 : 0) >= 0;
  }
  if (!started) {
    s.channelOwners[ch] = {-1, -1};
    b = PlayBuffer();
  }
}

void Record(headless::SoundRecord::Kind kind, int handle, int value, bool fromStart) {
  State& s = S();
  if (!s.headless) return;
  headless::SoundRecord r;
  r.kind = kind;
  r.handle = handle;
  r.value = value;
  r.fromStart = fromStart;
  s.soundRecords.push_back(r);
}

bool OpenMixer(State& s, const char* driver) {
  if (driver) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, driver, SDL_HINT_OVERRIDE);
  bool ok = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  if (driver) SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  if (!ok) return false;
  // The headless device is fixed so that decoded lengths are the same on every machine.
  if (Mix_OpenAudioDevice(44100, AUDIO_S16SYS, 2, 1024, nullptr, driver ? 0 : SDL_AUDIO_ALLOW_ANY_CHANGE) != 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  int rate = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&rate, &format, &channels);
  s.audioRate = rate > 0 ? rate : 44100;
  s.audioChannels = channels > 0 ? channels : 2;
  s.audioSampleBytes = std::max(1, static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8));
  s.audioFormat = format;
  MakeSilentChunk(s);
  int n = Mix_AllocateChannels(16);
  s.channelOwners.assign(static_cast<std::size_t>(std::max(n, 0)), {-1, -1});
  return true;
}

// SDL picks its sample converters when the process builds its first
// conversion, and marks them picked before it stores them: a conversion built
// on another thread meanwhile finds none and fails, and the sound it was for
// never loads. A streamed play builds a conversion on the mixer's thread each
// time it loops, while the main thread loads other sounds, so one conversion
// (with a change of rate, which readies the resampler too) is built here, on
// the main thread, before the mixer plays anything.
void ReadyConversionsForEveryThread() {
  static bool ready = false;
  if (ready) return;
  SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_S16SYS, 1, 22050, AUDIO_F32SYS, 2, 44100);
  if (!stream) return;
  SDL_FreeAudioStream(stream);
  ready = true;
}

// Decodes a compressed sound's bytes as one play of it sounds, into at most
// `most` bytes of the device's samples: true with the samples when the file
// ends within them, false when it goes on past them or breaks on the way.
bool DecodeWithin(const std::shared_ptr<EncodedMusic>& music, std::size_t most, std::vector<std::uint8_t>& samples) {
  StreamPlay play(music, Device(), false);
  std::vector<std::uint8_t> piece(16384);
  for (;;) {
    const int got = play.FillReading(piece.data(), static_cast<int>(piece.size()));
    if (got <= 0) break;
    if (samples.size() + static_cast<std::size_t>(got) > most) return false;
    samples.insert(samples.end(), piece.begin(), piece.begin() + got);
  }
  return play.Finished() && !play.Broken();
}

std::uint32_t Be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// The seconds of sound a FLAC file can decode to at most: every frame header
// in it whose checksum holds, wherever it lies (the decoder resynchronises on
// any of them), counted at its block size, over the stream's rate. A frame of
// silence takes a few bytes for up to 65535 samples, so its size bounds
// nothing. -1 for no stream information, or a rate no sound is recorded at.
double FlacSecondsAtMost(const std::vector<std::uint8_t>& b) {
  // "fLaC", then the stream information block first: its rate is 20 bits
  // at byte 18 of the file.
  if (b.size() < 42 || (b[4] & 0x7F) != 0) return -1;
  const std::uint32_t rate = static_cast<std::uint32_t>(b[18]) << 12 | b[19] << 4 | b[20] >> 4;
  if (rate < kMinEffectRate || rate > kMaxEffectRate) return -1;
  long long samples = 0;
  for (std::size_t at = 42; at + 6 <= b.size(); ++at) {
    if (b[at] != 0xFF || (b[at + 1] & 0xFE) != 0xF8) continue;
    const int sizeCode = b[at + 2] >> 4, rateCode = b[at + 2] & 0x0F;
    if (sizeCode == 0 || rateCode == 15 || (b[at + 3] & 1) != 0) continue;
    // The frame's or sample's number, UTF-8 coded in up to 7 bytes.
    std::size_t p = at + 4;
    int extra = 0;
    for (std::uint8_t lead = b[p]; extra < 7 && (lead & 0x80); lead = static_cast<std::uint8_t>(lead << 1)) ++extra;
    if (extra == 1) continue;
    p += extra == 0 ? 1 : static_cast<std::size_t>(extra);
    long long block = sizeCode == 1 ? 192 : sizeCode <= 5 ? 576LL << (sizeCode - 2) : sizeCode >= 8 ? 256LL << (sizeCode - 8) : 0;
    const std::size_t blockBytes = sizeCode == 6 ? 1 : sizeCode == 7 ? 2 : 0;
    const std::size_t rateBytes = rateCode == 12 ? 1 : rateCode == 13 || rateCode == 14 ? 2 : 0;
    if (p + blockBytes + rateBytes >= b.size()) continue;
    if (blockBytes == 1) block = b[p] + 1;
    if (blockBytes == 2) block = (b[p] << 8 | b[p + 1]) + 1;
    p += blockBytes + rateBytes;
    std::uint8_t crc = 0;
    for (std::size_t i = at; i < p; ++i) {
      crc ^= b[i];
      for (int k = 0; k < 8; ++k) crc = static_cast<std::uint8_t>(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    if (crc == b[p]) samples += block;
  }
  return static_cast<double>(samples) / rate;
}

// The seconds of an AIFF file's sound (its frames, as the file holds them),
// or -1 when its header gives a rate no sound is recorded at or promises
// more frames than its samples' chunk holds.
double AiffSecondsAtMost(const std::vector<std::uint8_t>& b) {
  long long frames = -1, frameBytes = 0, held = -1;
  double rate = 0;
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::uint32_t size = Be32(&b[at + 4]);
    const std::uint8_t* chunk = &b[at + 8];
    const std::size_t room = b.size() - at - 8;
    if (std::memcmp(&b[at], "COMM", 4) == 0 && room >= 18) {
      const int channels = chunk[0] << 8 | chunk[1];
      frames = Be32(chunk + 2);
      const int bits = chunk[6] << 8 | chunk[7];
      frameBytes = static_cast<long long>(channels) * ((bits + 7) / 8);
      // An 80-bit extended float: sign and exponent, then a 64-bit mantissa.
      const int exponent = (chunk[8] & 0x7F) << 8 | chunk[9];
      const double mantissa = static_cast<double>(static_cast<std::uint64_t>(Be32(chunk + 10)) << 32 | Be32(chunk + 14));
      rate = (chunk[8] & 0x80) ? -1 : std::ldexp(mantissa, exponent - 16383 - 63);
    } else if (std::memcmp(&b[at], "SSND", 4) == 0 && room >= 8) {
      held = static_cast<long long>(std::min<std::size_t>(size, room)) - 8 - Be32(chunk);
    }
    at += 8 + static_cast<std::size_t>(size) + (size & 1);
  }
  if (frames < 0 || frameBytes <= 0 || held < 0 || !(rate >= kMinEffectRate && rate <= kMaxEffectRate)) return -1;
  if (frames > held / frameBytes) return -1;
  return static_cast<double>(frames) / rate;
}

// A MIDI file's variable-length number at p (at most 4 bytes), or -1.
long long MidiNumber(const std::vector<std::uint8_t>& b, std::size_t& p, std::size_t end) {
  long long v = 0;
  for (int i = 0; i < 4; ++i) {
    if (p >= end) return -1;
    const std::uint8_t c = b[p++];
    v = v << 7 | (c & 0x7F);
    if (!(c & 0x80)) return v;
  }
  return -1;
}

// The seconds a MIDI file's events span at most: the longest track (every
// track, one after another, in a file of sequential tracks), each tick at
// the slowest tempo the file sets. A single delta time of a few bytes can
// ask for days. -1 for a file whose events do not read.
double MidiSecondsAtMost(const std::vector<std::uint8_t>& b) {
  if (b.size() < 14 || Be32(&b[4]) != 6) return -1;
  const int format = b[8] << 8 | b[9], division = b[12] << 8 | b[13];
  long long slowest = 500000;  // microseconds a quarter note, before any tempo is set
  long long longest = 0, all = 0;
  bool tracks = false;
  for (std::size_t at = 14; at + 8 <= b.size();) {
    const std::size_t size = Be32(&b[at + 4]);
    const std::size_t end = at + 8 + std::min(size, b.size() - at - 8);
    if (std::memcmp(&b[at], "MTrk", 4) == 0) {
      long long ticks = 0;
      int running = 0;
      for (std::size_t p = at + 8; p < end;) {
        const long long delta = MidiNumber(b, p, end);
        if (delta < 0 || p >= end) return -1;
        ticks += delta;
        int status = b[p];
        if (status & 0x80) ++p;
        else if (running) status = running;
        else return -1;
        if (status == 0xFF) {
          if (p >= end) return -1;
          const int type = b[p++];
          const long long length = MidiNumber(b, p, end);
          if (length < 0 || static_cast<std::size_t>(length) > end - p) return -1;
          if (type == 0x51 && length == 3) slowest = std::max<long long>(slowest, b[p] << 16 | b[p + 1] << 8 | b[p + 2]);
          p += static_cast<std::size_t>(length);
          if (type == 0x2F) break;
        } else if (status == 0xF0 || status == 0xF7) {
          const long long length = MidiNumber(b, p, end);
          if (length < 0 || static_cast<std::size_t>(length) > end - p) return -1;
          p += static_cast<std::size_t>(length);
        } else if (status < 0xF0) {
          running = status;
          p += (status & 0xE0) == 0xC0 ? 1 : 2;
        } else {
          return -1;
        }
      }
      longest = std::max(longest, ticks);
      all += ticks;
      tracks = true;
    }
    at += 8 + size;
  }
  if (!tracks) return -1;
  const double ticks = static_cast<double>(format == 2 ? all : longest);
  if (division & 0x8000) {
    const int framesPerSecond = -static_cast<std::int8_t>(division >> 8), ticksPerFrame = division & 0xFF;
    if (framesPerSecond <= 0 || ticksPerFrame == 0) return -1;
    return ticks / (framesPerSecond * ticksPerFrame);
  }
  if (division == 0) return -1;
  return ticks * static_cast<double>(slowest) / 1e6 / division;
}

// A file of a kind the mixer reads beside those streamed here (FLAC, AIFF,
// MIDI): decoded by the mixer as it always was when its bytes show, before
// any decoding, that it holds at most kMostOtherEffectMs of sound (a MIDI
// file: of events; its synthesis rings on a few seconds past them). A longer
// one is not read: there is no reader here that streams it. Tracker modules,
// the other kind the mixer reads, tell their length only when their patterns
// are played through, and one that jumps back to its start is rendered
// without end (4 KB freeze the viewer for good): they do not load.
Mix_Chunk* DecodeOtherEffect(const char* path) {
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, kMostShortEffectBytes) || bytes.size() < 12) return nullptr;
  double seconds = -1;
  if (std::memcmp(bytes.data(), "fLaC", 4) == 0) seconds = FlacSecondsAtMost(bytes);
  else if (std::memcmp(bytes.data(), "FORM", 4) == 0 && std::memcmp(bytes.data() + 8, "AIFF", 4) == 0)
    seconds = AiffSecondsAtMost(bytes);
  else if (std::memcmp(bytes.data(), "MThd", 4) == 0)
    seconds = MidiSecondsAtMost(bytes);
  if (seconds < 0 || seconds * 1000 > kMostOtherEffectMs) return nullptr;
  return DecodeChunk(bytes);
}

// Reads a sound effect's file into the sound: a short one decoded in full, a
// longer one ready to stream. What it costs here is bounded whatever the
// file: a WAV file's head tells its length; a compressed file is read (up to
// kMostShortEffectBytes) and decoded through its first seconds at most. A file
// whose head promises what its kind cannot hold (a WAV file's rate below
// 1000 Hz, which the mixer's conversion would blow up a thousandfold) does not
// load, as a track of it does not. False when the file cannot be read.
bool ReadEffectFile(Sound& sound) {
  State& s = S();
  ++s.soundFileDecodes;
  const char* path = sound.path.c_str();
  std::shared_ptr<EncodedMusic> music = ProbeMusicFile(path);
  // Whether the headers tell a length over the bound (an unknown one does not).
  auto longByHeaders = [&music] {
    return music->frames > 0 && music->frames * 1000 > static_cast<long long>(kWholeEffectMs) * music->rate;
  };
  Mix_Chunk* chunk = nullptr;
  if (!music) {
    if (!(chunk = DecodeOtherEffect(path))) return false;
  } else if (music->codec == MusicCodec::Wav) {
    // The header tells the length: a short file is decoded by the mixer as
    // it always was.
    if (longByHeaders()) {
      sound.music = std::move(music);
    } else {
      std::vector<std::uint8_t> bytes;
      if (!ReadWholeFile(path, bytes) || !(chunk = DecodeChunk(bytes))) return false;
    }
  } else if (QueryFileSize(path) > kMostShortEffectBytes) {
    sound.music = std::move(music);
  } else {
    if (!ReadMusicBytes(*music)) return false;
    // A length the headers tell over the bound is taken at their word (a
    // file that proves shorter only streams); one under it is proved by
    // decoding, and only so far: headers of these codecs do not bind what
    // their pages or frames decode to.
    const std::size_t most = static_cast<std::size_t>(static_cast<long long>(kWholeEffectMs) * s.audioRate / 1000) *
                             static_cast<std::size_t>(s.audioChannels * s.audioSampleBytes);
    std::vector<std::uint8_t> samples;
    if (longByHeaders() || !DecodeWithin(music, most, samples) || samples.empty()) {
      // Longer (or breaking after its start, where its plays stop): streamed,
      // its bytes kept for the plays.
      sound.music = std::move(music);
    } else if (music->codec == MusicCodec::Mp3) {
      // The mixer's own decoding of MP3 ends some files a few samples
      // otherwise; it decodes these bytes, now known to be short, as it did.
      chunk = DecodeChunk(music->bytes);
      if (!chunk) return false;
    } else {
      // Ogg Vorbis and Opus decode here sample for sample as the mixer
      // decodes them, through the same libraries and conversion.
      chunk = ChunkOf(samples);
      if (!chunk) return false;
    }
  }
  if (chunk) {
    sound.chunk = chunk;
    sound.lengthMs = LengthMs(chunk);
  } else {
    SetLengthFromHeaders(sound);
  }
  return true;
}

// The sound of a handle, its file read and decoded first when it was loaded
// for later. A file that does not read or decode takes the sound away without
// a trace, as if the load had failed: its handle then does nothing, as a
// released one.
Sound* ReadySound(int handle) {
  State& s = S();
  Sound* sound = FindSound(handle);
  if (!sound || !sound->undecoded) return sound;
  sound->undecoded = false;
  if (!ReadEffectFile(*sound)) {
    s.sounds.erase(handle);
    return nullptr;
  }
  return sound;
}

}  // namespace

void DecodeSoundsForFrame() {
  State& s = S();
  while (!s.soundsToDecode.empty()) {
    const int handle = s.soundsToDecode.front();
    s.soundsToDecode.pop_front();
    const Sound* sound = FindSound(handle);
    if (!sound || !sound->undecoded) continue;  // released, or decoded at its first use
    ReadySound(handle);
    return;
  }
}

void CloseMixer(State& s) {
  if (s.audioOpen) {
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  if (SilentChunk()) Mix_FreeChunk(SilentChunk());
  SilentChunk() = nullptr;
  s.channelOwners.clear();
  s.audioOpen = false;
  s.audioHeadless = false;
}

void StartSound() {
  State& s = S();
  if (s.audioOpen && s.audioHeadless == s.headless) return;
  CloseMixer(s);
  Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG | MIX_INIT_OPUS | MIX_INIT_FLAC);
  // Headless there is no device: the dummy driver only lets the mixer decode.
  // A machine without a sound card plays silently through it as well.
  if (s.headless) s.audioOpen = OpenMixer(s, "dummy");
  else s.audioOpen = OpenMixer(s, nullptr) || OpenMixer(s, "dummy");
  s.audioHeadless = s.headless && s.audioOpen;
  if (s.audioOpen) ReadyConversionsForEveryThread();
  StartMusicDecoders();
}

void StopSound() {
  State& s = S();
  std::vector<int> handles;
  for (auto& [handle, sound] : s.sounds) handles.push_back(handle);
  for (int h : handles) ReleaseSound(h);
  s.soundsToDecode.clear();
  // Closing the dummy device waits for its thread for tens of milliseconds;
  // tests start and stop the headless platform hundreds of times, so it stays
  // open for the process (it holds no real device).
  if (!s.audioHeadless) CloseMixer(s);
}

void ReadMusicForFrame() {
  std::size_t budget = kFrameReadBytes;
  for (auto& [handle, sound] : S().sounds) {
    if (!sound->music || sound->music->codec != MusicCodec::Wav) continue;
    for (PlayBuffer& b : sound->buffers) {
      // A halted play's buffer stays as full as it was.
      if (!b.stream || b.state != PlayBuffer::Playing) continue;
      budget -= b.stream->ReadAhead(budget);
      if (budget == 0) return;
    }
  }
}

void ReleaseSound(int handle) {
  State& s = S();
  auto it = s.sounds.find(handle);
  if (it == s.sounds.end()) return;
  Record(headless::SoundRecord::Release, handle, 0, false);
  Sound& sound = *it->second;
  for (int i = 0; i < static_cast<int>(sound.buffers.size()); ++i) StopBuffer(handle, sound, i);
  if (sound.chunk) Mix_FreeChunk(sound.chunk);
  s.sounds.erase(it);
}

}  // namespace platform

using namespace platform;

SoundHandle LoadMusicFile(const char* path, int buffers) {
  State& s = S();
  if (!s.initialized || !s.audioOpen || !path) return -1;
  // The file's head only: the rest is read when the track plays.
  std::shared_ptr<EncodedMusic> music = ProbeMusicFile(path);
  if (!music) return -1;
  int handle = NewHandle();
  if (handle < 0) return -1;
  auto sound = std::make_unique<Sound>();
  sound->music = std::move(music);
  SetLengthFromHeaders(*sound);
  sound->buffers.resize(static_cast<std::size_t>(std::clamp(buffers, 1, kMaxBuffers)));
  sound->path = path;
  s.sounds[handle] = std::move(sound);
  return handle;
}

SoundHandle LoadSoundFile(const char* path, int buffers, int) {
  State& s = S();
  if (!s.initialized || !s.audioOpen || !path) return -1;
  auto sound = std::make_unique<Sound>();
  sound->path = path;
  if (!ReadEffectFile(*sound)) {
    if (sound->chunk) Mix_FreeChunk(sound->chunk);
    return -1;
  }
  int handle = NewHandle();
  if (handle < 0) {
    if (sound->chunk) Mix_FreeChunk(sound->chunk);
    return -1;
  }
  sound->buffers.resize(static_cast<std::size_t>(std::clamp(buffers, 1, kMaxBuffers)));
  s.sounds[handle] = std::move(sound);
  return handle;
}

SoundHandle LoadSoundFileLater(const char* path, int buffers) {
  State& s = S();
  if (!s.initialized || !s.audioOpen || !path || QueryFileSize(path) < 0) return -1;
  int handle = NewHandle();
  if (handle < 0) return -1;
  auto sound = std::make_unique<Sound>();
  sound->undecoded = true;
  sound->buffers.resize(static_cast<std::size_t>(std::clamp(buffers, 1, kMaxBuffers)));
  sound->path = path;
  s.sounds[handle] = std::move(sound);
  s.soundsToDecode.push_back(handle);
  return handle;
}

int StartSound(SoundHandle handle, int playType, int fromStart) {
  Sound* sound = ReadySound(handle);
  if (!sound) return -1;
  Record(headless::SoundRecord::Start, handle, playType, fromStart != 0);
  int n = static_cast<int>(sound->buffers.size());
  bool looped = playType == PlayLooped;
  if (!fromStart) {
    // Resume what HaltSound paused; a sound already sounding goes on as it is.
    bool any = false;
    for (int i = 0; i < n; ++i) {
      if (!IsPaused(handle, *sound, i)) continue;
      PlayBuffer& b = sound->buffers[i];
      b.state = PlayBuffer::Playing;
      b.startedAt = S().clockMs;
      if (!S().headless) Mix_Resume(b.channel);
      sound->lastBuffer = i;
      any = true;
    }
    if (any) return 0;
    for (int i = 0; i < n; ++i)
      if (IsPlaying(handle, *sound, i)) return 0;
  }
  // A new play from the start forgets halted plays, so that a later resume
  // does not bring back an old play along with this one.
  for (int i = 0; i < n; ++i)
    if (IsPaused(handle, *sound, i)) StopBuffer(handle, *sound, i);
  // The next buffer that is not sounding; a play still sounding is cut only
  // when every buffer is busy, and then the oldest.
  int chosen = -1;
  for (int k = 0; k < n && chosen < 0; ++k) {
    int i = (sound->nextBuffer + k) % n;
    if (!IsPlaying(handle, *sound, i)) chosen = i;
  }
  if (chosen < 0) {
    chosen = 0;
    for (int i = 1; i < n; ++i)
      if (sound->buffers[i].startSerial < sound->buffers[chosen].startSerial) chosen = i;
  }
  StartBuffer(handle, *sound, chosen, looped);
  sound->nextBuffer = (chosen + 1) % n;
  return 0;
}

int HaltSound(SoundHandle handle) {
  Sound* sound = ReadySound(handle);
  if (!sound) return -1;
  Record(headless::SoundRecord::Halt, handle, 0, false);
  for (int i = 0; i < static_cast<int>(sound->buffers.size()); ++i) {
    if (!IsPlaying(handle, *sound, i)) continue;
    PlayBuffer& b = sound->buffers[i];
    b.basePosMs += S().clockMs - b.startedAt;
    b.state = PlayBuffer::Paused;
    if (!S().headless) Mix_Pause(b.channel);
  }
  return 0;
}

int IsSoundPlaying(SoundHandle handle) {
  Sound* sound = FindSound(handle);
  if (!sound) return -1;
  // A sound not decoded yet has never been started, so nothing of it plays;
  // the question does not decode it (the skip asks about every effect each
  // frame).
  if (sound->undecoded) return 0;
  for (int i = 0; i < static_cast<int>(sound->buffers.size()); ++i)
    if (IsPlaying(handle, *sound, i)) return 1;
  return 0;
}

int SetSoundVolume(int volume, SoundHandle handle) {
  Sound* sound = ReadySound(handle);
  if (!sound) return -1;
  volume = std::clamp(volume, 0, 255);
  Record(headless::SoundRecord::Volume, handle, volume, false);
  sound->volume = volume;
  if (!S().headless) {
    int mixer = MixerVolumeOf(VolumeToHundredthsDb(volume));
    for (int i = 0; i < static_cast<int>(sound->buffers.size()); ++i)
      if (OwnsChannel(handle, i, sound->buffers[i])) Mix_Volume(sound->buffers[i].channel, mixer);
  }
  return 0;
}

std::vector<std::uint8_t> headless::DecodedSamples(int handle) {
  Sound* sound = ReadySound(handle);
  if (!sound) return {};
  if (sound->chunk) return std::vector<std::uint8_t>(sound->chunk->abuf, sound->chunk->abuf + sound->chunk->alen);
  if (!sound->music) return {};
  // The whole file through a play of its own, as one round of a play sounds.
  if (sound->music->codec != MusicCodec::Wav && !ReadMusicBytes(*sound->music)) return {};
  StreamPlay play(sound->music, Device(), false);
  std::vector<std::uint8_t> samples;
  std::vector<std::uint8_t> piece(65536);
  int got;
  while ((got = play.FillReading(piece.data(), static_cast<int>(piece.size()))) > 0)
    samples.insert(samples.end(), piece.begin(), piece.begin() + got);
  if (play.Broken()) return {};
  return samples;
}

int headless::SoundFileDecodes() { return S().soundFileDecodes; }

bool headless::SoundIsStreamed(int handle) {
  const Sound* sound = ReadySound(handle);
  return sound && sound->music;
}

std::vector<std::uint8_t> headless::PullSamples(int handle, int bytes) {
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(std::max(bytes, 0)), 0);
  Sound* sound = ReadySound(handle);
  if (!sound || sound->lastBuffer < 0) return samples;
  const PlayBuffer& b = sound->buffers[sound->lastBuffer];
  if (b.state != PlayBuffer::Playing || !b.stream) return samples;
  b.stream->FillReading(samples.data(), static_cast<int>(samples.size()));
  return samples;
}

int headless::SoundPositionMs(int handle) {
  Sound* sound = ReadySound(handle);
  if (!sound) return -1;
  if (sound->lastBuffer < 0) return 0;
  return static_cast<int>(HeadlessPosition(*sound, sound->buffers[sound->lastBuffer]));
}
