// Sound: decoded chunks with a few play buffers each, over SDL_mixer's
// channels. Headless, no sound is mixed: plays are modelled on the virtual
// clock, so tests can see positions advance and halted plays resume.
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mpg123.h>
#include <mutex>
#include <thread>

#include "platform/Internal.h"
#include "platform/SoundVolume.h"

namespace platform {

// An MP3 file's bytes on their way to a decoded chunk on the worker.
struct SoundDecodeJob {
  enum Stage { Queued, Running, Done };
  std::vector<std::uint8_t> bytes;
  int rate = 0, channels = 0;  // the mixer's output, taken when the job is made
  SDL_AudioFormat format = 0;
  Mix_Chunk* chunk = nullptr;  // null when the bytes did not decode there (bytes kept)
  Stage stage = Queued;
};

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

Mix_Chunk* DecodeChunk(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() > 0x7FFFFFFF) return nullptr;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return nullptr;
  return Mix_LoadWAV_RW(rw, 1);
}

// MP3 decoding as the mixer does it, but without the mixer: the mixer decodes
// a whole file while holding its audio lock, which would stall every sound
// playing meanwhile. The same decoder, asked for the same formats, read in the
// same pieces and converted by the same audio stream gives the same samples.
namespace mp3 {

struct Source {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position;
};

mpg123_ssize_t Read(void* handle, void* buffer, std::size_t count) {
  auto* source = static_cast<Source*>(handle);
  const std::size_t n = std::min(count, source->size - source->position);
  std::memcpy(buffer, source->data + source->position, n);
  source->position += n;
  return static_cast<mpg123_ssize_t>(n);
}

off_t Seek(void* handle, off_t offset, int whence) {
  auto* source = static_cast<Source*>(handle);
  long long base = whence == SEEK_SET   ? 0
                   : whence == SEEK_CUR ? static_cast<long long>(source->position)
                                        : static_cast<long long>(source->size);
  long long target = base + offset;
  if (target < 0 || target > static_cast<long long>(source->size)) return -1;
  source->position = static_cast<std::size_t>(target);
  return static_cast<off_t>(target);
}

SDL_AudioFormat FormatOf(int encoding) {
  switch (encoding) {
    case MPG123_ENC_SIGNED_8: return AUDIO_S8;
    case MPG123_ENC_UNSIGNED_8: return AUDIO_U8;
    case MPG123_ENC_SIGNED_16: return AUDIO_S16SYS;
    case MPG123_ENC_UNSIGNED_16: return AUDIO_U16SYS;
    case MPG123_ENC_SIGNED_32: return AUDIO_S32SYS;
    case MPG123_ENC_FLOAT_32: return AUDIO_F32SYS;
    default: return 0;
  }
}

// Whether the bytes start as the mixer recognises an MP3 file: an ID3 tag or
// a frame sync.
bool LooksLikeMp3(const std::vector<std::uint8_t>& bytes) {
  if (bytes.size() >= 3 && std::memcmp(bytes.data(), "ID3", 3) == 0) return true;
  return bytes.size() >= 2 && bytes[0] == 0xFF && (bytes[1] & 0xE6) == 0xE2;
}

struct Target {
  int rate;
  SDL_AudioFormat format;
  int channels;
};

// The file's samples in the target format, or null.
Mix_Chunk* Decode(const std::vector<std::uint8_t>& bytes, const Target& target) {
  int error = 0;
  mpg123_handle* decoder = mpg123_new(nullptr, &error);
  if (!decoder) return nullptr;
  Source source{bytes.data(), bytes.size(), 0};
  Mix_Chunk* chunk = nullptr;
  SDL_AudioStream* stream = nullptr;
  long rate = 0;
  int channels = 0, encoding = 0;
  const long* rates = nullptr;
  std::size_t rateCount = 0;
  mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  mpg123_replace_reader_handle(decoder, Read, Seek, nullptr);
  mpg123_format_none(decoder);
  mpg123_rates(&rates, &rateCount);
  for (std::size_t i = 0; i < rateCount; ++i)
    mpg123_format(decoder, rates[i], MPG123_MONO | MPG123_STEREO,
                  MPG123_ENC_SIGNED_8 | MPG123_ENC_UNSIGNED_8 | MPG123_ENC_SIGNED_16 | MPG123_ENC_UNSIGNED_16 |
                      MPG123_ENC_SIGNED_32 | MPG123_ENC_FLOAT_32);
  std::vector<std::uint8_t> pcm;
  if (mpg123_open_handle(decoder, &source) == MPG123_OK &&
      mpg123_getformat(decoder, &rate, &channels, &encoding) == MPG123_OK && FormatOf(encoding) != 0 &&
      (stream = SDL_NewAudioStream(FormatOf(encoding), static_cast<Uint8>(channels), static_cast<int>(rate),
                                   target.format, static_cast<Uint8>(target.channels), target.rate)) != nullptr) {
    // The mixer reads a device buffer's worth (1024 frames of 16-bit samples)
    // at a time; the stream's rounding follows the pieces it is given.
    std::vector<unsigned char> piece(static_cast<std::size_t>(1024 * 2 * channels));
    std::vector<std::uint8_t> converted(65536);
    auto drain = [&] {
      int got;
      while ((got = SDL_AudioStreamGet(stream, converted.data(), static_cast<int>(converted.size()))) > 0)
        pcm.insert(pcm.end(), converted.begin(), converted.begin() + got);
    };
    bool whole = true;
    for (;;) {
      std::size_t done = 0;
      const int result = mpg123_read(decoder, piece.data(), piece.size(), &done);
      if (done > 0) SDL_AudioStreamPut(stream, piece.data(), static_cast<int>(done));
      drain();
      if (result == MPG123_OK) continue;
      if (result == MPG123_NEW_FORMAT) {
        // A stream that changes its format on the way is left to the mixer.
        long r = 0;
        int c = 0, e = 0;
        if (mpg123_getformat(decoder, &r, &c, &e) == MPG123_OK && r == rate && c == channels && e == encoding) continue;
        whole = false;
      }
      break;
    }
    if (!whole) pcm.clear();
    SDL_AudioStreamFlush(stream);
    drain();
    SDL_FreeAudioStream(stream);
    if (!pcm.empty() && pcm.size() <= 0x7FFFFFFF) {
      // Freed by Mix_FreeChunk, as a chunk the mixer made: its buffer is SDL's.
      auto* buffer = static_cast<Uint8*>(SDL_malloc(pcm.size()));
      chunk = buffer ? Mix_QuickLoad_RAW(buffer, static_cast<Uint32>(pcm.size())) : nullptr;
      if (chunk) {
        std::memcpy(buffer, pcm.data(), pcm.size());
        chunk->allocated = 1;
      } else {
        SDL_free(buffer);
      }
    }
  }
  mpg123_delete(decoder);
  return chunk;
}

}  // namespace mp3

int LengthMs(const Mix_Chunk* chunk) {
  const State& s = S();
  long long frameBytes = static_cast<long long>(s.audioChannels) * s.audioSampleBytes;
  return static_cast<int>(chunk->alen / frameBytes * 1000 / s.audioRate);
}

// Decodes the sounds loaded in the background, one after another in the order
// they were loaded. Only the decoding of bytes already read runs there; the
// main thread takes each chunk over when its sound first starts. The worker
// lives for the process: it sleeps while there is nothing to decode.
class DecodeWorker {
 public:
  void Submit(const std::shared_ptr<SoundDecodeJob>& job) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_) {
      std::thread([this] { Run(); }).detach();
      started_ = true;
    }
    queue_.push_back(job);
    wake_.notify_one();
  }

  // Leaves the job done: a job the worker has not reached is decoded here at
  // once, one it is decoding is waited for.
  void Finish(const std::shared_ptr<SoundDecodeJob>& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (job->stage == SoundDecodeJob::Queued) {
      queue_.erase(std::find(queue_.begin(), queue_.end(), job));
      job->stage = SoundDecodeJob::Running;
      lock.unlock();
      Mix_Chunk* chunk = DecodeJob(*job);
      lock.lock();
      Complete(*job, chunk);
      return;
    }
    done_.wait(lock, [&] { return job->stage == SoundDecodeJob::Done; });
  }

  // Drops a job whose sound is released: not decoded when not begun, its
  // chunk freed once done.
  void Abandon(const std::shared_ptr<SoundDecodeJob>& job) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (job->stage == SoundDecodeJob::Queued) {
      queue_.erase(std::find(queue_.begin(), queue_.end(), job));
      job->stage = SoundDecodeJob::Done;
      return;
    }
    done_.wait(lock, [&] { return job->stage == SoundDecodeJob::Done; });
    if (job->chunk) Mix_FreeChunk(job->chunk);
    job->chunk = nullptr;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !queue_.empty(); });
      std::shared_ptr<SoundDecodeJob> job = queue_.front();
      queue_.pop_front();
      job->stage = SoundDecodeJob::Running;
      lock.unlock();
      Mix_Chunk* chunk = DecodeJob(*job);
      lock.lock();
      Complete(*job, chunk);
    }
  }

  static Mix_Chunk* DecodeJob(const SoundDecodeJob& job) {
    return mp3::Decode(job.bytes, {job.rate, job.format, job.channels});
  }

  void Complete(SoundDecodeJob& job, Mix_Chunk* chunk) {
    job.chunk = chunk;
    if (chunk) job.bytes = std::vector<std::uint8_t>();
    job.stage = SoundDecodeJob::Done;
    done_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<std::shared_ptr<SoundDecodeJob>> queue_;
  bool started_ = false;
};

DecodeWorker& Worker() {
  static DecodeWorker* worker = new DecodeWorker();  // never destroyed: its thread may outlive exit's destructors
  return *worker;
}

// Read and queued ahead of their load, by path.
std::map<std::string, std::shared_ptr<SoundDecodeJob>>& Prefetched() {
  static auto* prefetched = new std::map<std::string, std::shared_ptr<SoundDecodeJob>>();
  return *prefetched;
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
    Mix_HaltChannel(b.channel);
    S().channelOwners[b.channel] = {-1, -1};
  }
  b = PlayBuffer();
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
  if (s.headless) return;
  int ch = FreeChannel();
  if (ch < 0) {
    b.state = PlayBuffer::Idle;
    return;
  }
  s.channelOwners[ch] = {handle, index};
  b.channel = ch;
  Mix_Volume(ch, MixerVolumeOf(VolumeToHundredthsDb(sound.volume)));
  if (Mix_PlayChannel(ch, sound.chunk, looped ? -1 : 0) < 0) {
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
  int n = Mix_AllocateChannels(16);
  s.channelOwners.assign(static_cast<std::size_t>(std::max(n, 0)), {-1, -1});
  return true;
}

// SDL picks its sample converters when the process builds its first
// conversion, and marks them picked before it stores them: a conversion built
// on another thread meanwhile finds none and fails, and the sound it was for
// never loads. Music decodes on a worker while the main thread loads other
// sounds, so one conversion (with a change of rate, which readies the
// resampler too) is built here, on the main thread, before the worker exists.
void ReadyConversionsForEveryThread() {
  static bool ready = false;
  if (ready) return;
  SDL_AudioStream* stream = SDL_NewAudioStream(AUDIO_S16SYS, 1, 22050, AUDIO_F32SYS, 2, 44100);
  if (!stream) return;
  SDL_FreeAudioStream(stream);
  ready = true;
}

}  // namespace

void CloseMixer(State& s) {
  if (s.audioOpen) {
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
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
}

void StopSound() {
  DropPrefetchedSounds();
  State& s = S();
  std::vector<int> handles;
  for (auto& [handle, sound] : s.sounds) handles.push_back(handle);
  for (int h : handles) ReleaseSound(h);
  // Closing the dummy device waits for its thread for tens of milliseconds;
  // tests start and stop the headless platform hundreds of times, so it stays
  // open for the process (it holds no real device).
  if (!s.audioHeadless) CloseMixer(s);
}

void ReleaseSound(int handle) {
  State& s = S();
  auto it = s.sounds.find(handle);
  if (it == s.sounds.end()) return;
  Record(headless::SoundRecord::Release, handle, 0, false);
  Sound& sound = *it->second;
  if (sound.pending) Worker().Abandon(sound.pending);
  for (int i = 0; i < static_cast<int>(sound.buffers.size()); ++i) StopBuffer(handle, sound, i);
  if (sound.chunk) Mix_FreeChunk(sound.chunk);
  s.sounds.erase(it);
}

}  // namespace platform

using namespace platform;

namespace {

// Takes over the chunk of a sound decoded in the background, waiting for the
// decoding if it still runs. What the worker could not decode the mixer tries
// now; a sound whose bytes do not decode at all is released (sound := null),
// so that it plays nothing, like a sound that never loaded.
void TakeDecodedChunk(int handle, Sound*& sound) {
  if (!sound->pending) return;
  std::shared_ptr<SoundDecodeJob> job = std::move(sound->pending);
  Worker().Finish(job);
  if (!job->chunk) job->chunk = DecodeChunk(job->bytes);
  if (!job->chunk) {
    ReleaseSound(handle);
    sound = nullptr;
    return;
  }
  sound->chunk = job->chunk;
  job->chunk = nullptr;
  sound->lengthMs = LengthMs(sound->chunk);
}

// Readies a job to decode into the open device's sample format; false when
// the MP3 decoder cannot start.
bool AimAtTheDevice(SoundDecodeJob& job) {
  static const bool decoderReady = mpg123_init() == MPG123_OK;
  if (!decoderReady) return false;
  const State& s = S();
  job.rate = s.audioRate;
  job.channels = s.audioChannels;
  int rate = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&rate, &format, &channels);
  job.format = format;
  return true;
}

}  // namespace

void PrefetchSoundFile(const char* path) {
  State& s = S();
  if (!path || !s.initialized || !s.audioOpen || Prefetched().count(path)) return;
  auto job = std::make_shared<SoundDecodeJob>();
  if (!ReadWholeFile(path, job->bytes) || job->bytes.size() > 0x7FFFFFFF || !mp3::LooksLikeMp3(job->bytes)) return;
  if (!AimAtTheDevice(*job)) return;
  Prefetched()[path] = job;
  Worker().Submit(job);
}

void DropPrefetchedSounds() {
  for (auto& [path, job] : Prefetched()) Worker().Abandon(job);
  Prefetched().clear();
}

SoundHandle LoadSoundFileInBackground(const char* path, int buffers) {
  State& s = S();
  if (!s.initialized || !s.audioOpen) return -1;
  if (!path) return -1;
  auto ahead = Prefetched().find(path);
  if (ahead != Prefetched().end()) {
    std::shared_ptr<SoundDecodeJob> job = std::move(ahead->second);
    Prefetched().erase(ahead);
    int handle = NewHandle();
    if (handle < 0) {
      Worker().Abandon(job);
      return -1;
    }
    auto sound = std::make_unique<Sound>();
    sound->pending = job;
    sound->buffers.resize(static_cast<std::size_t>(std::clamp(buffers, 1, kMaxBuffers)));
    sound->path = path;
    s.sounds[handle] = std::move(sound);
    return handle;
  }
  auto job = std::make_shared<SoundDecodeJob>();
  if (!ReadWholeFile(path, job->bytes) || job->bytes.size() > 0x7FFFFFFF) return -1;
  // Only MP3 is decoded on the worker; other formats as LoadSoundFile does.
  Mix_Chunk* chunk = nullptr;
  if (!mp3::LooksLikeMp3(job->bytes)) {
    chunk = DecodeChunk(job->bytes);
    if (!chunk) return -1;
  } else {
    if (!AimAtTheDevice(*job)) return LoadSoundFile(path, buffers);
  }
  int handle = NewHandle();
  if (handle < 0) {
    if (chunk) Mix_FreeChunk(chunk);
    return -1;
  }
  auto sound = std::make_unique<Sound>();
  if (chunk) {
    sound->chunk = chunk;
    sound->lengthMs = LengthMs(chunk);
  } else {
    sound->pending = job;
  }
  sound->buffers.resize(static_cast<std::size_t>(std::clamp(buffers, 1, kMaxBuffers)));
  sound->path = path;
  s.sounds[handle] = std::move(sound);
  if (!chunk) Worker().Submit(job);
  return handle;
}

SoundHandle LoadSoundFile(const char* path, int buffers, int) {
  State& s = S();
  if (!s.initialized || !s.audioOpen) return -1;
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(path, bytes)) return -1;
  Mix_Chunk* chunk = DecodeChunk(bytes);
  if (!chunk) return -1;
  int handle = NewHandle();
  if (handle < 0) {
    Mix_FreeChunk(chunk);
    return -1;
  }
  auto sound = std::make_unique<Sound>();
  sound->chunk = chunk;
  sound->buffers.resize(static_cast<std::size_t>(std::clamp(buffers, 1, kMaxBuffers)));
  sound->lengthMs = LengthMs(chunk);
  sound->path = path;
  s.sounds[handle] = std::move(sound);
  return handle;
}

int StartSound(SoundHandle handle, int playType, int fromStart) {
  Sound* sound = FindSound(handle);
  if (!sound) return -1;
  TakeDecodedChunk(handle, sound);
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
  Sound* sound = FindSound(handle);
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
  for (int i = 0; i < static_cast<int>(sound->buffers.size()); ++i)
    if (IsPlaying(handle, *sound, i)) return 1;
  return 0;
}

int SetSoundVolume(int volume, SoundHandle handle) {
  Sound* sound = FindSound(handle);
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
  Sound* sound = FindSound(handle);
  if (!sound) return {};
  TakeDecodedChunk(handle, sound);
  if (!sound || !sound->chunk) return {};
  return std::vector<std::uint8_t>(sound->chunk->abuf, sound->chunk->abuf + sound->chunk->alen);
}

int headless::SoundPositionMs(int handle) {
  Sound* sound = FindSound(handle);
  if (!sound) return -1;
  if (sound->lastBuffer < 0) return 0;
  return static_cast<int>(HeadlessPosition(*sound, sound->buffers[sound->lastBuffer]));
}
