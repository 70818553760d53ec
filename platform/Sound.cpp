// Sound: decoded chunks with a few play buffers each, over SDL_mixer's
// channels. Headless, no sound is mixed: plays are modelled on the virtual
// clock, so tests can see positions advance and halted plays resume.
#include <algorithm>
#include <cmath>

#include "platform/Internal.h"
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
    if (!owner || index >= static_cast<int>(owner->buffers.size()) || owner->buffers[index].channel != ch)
      return ch;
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
  if (Mix_OpenAudioDevice(44100, AUDIO_S16SYS, 2, 1024, nullptr,
                          driver ? 0 : SDL_AUDIO_ALLOW_ANY_CHANGE) != 0) {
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
}

void StopSound() {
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
  for (int i = 0; i < static_cast<int>(sound.buffers.size()); ++i) StopBuffer(handle, sound, i);
  if (sound.chunk) Mix_FreeChunk(sound.chunk);
  s.sounds.erase(it);
}

}  // namespace platform

using namespace platform;

SoundHandle LoadSoundFile(const char* path, int buffers, int) {
  State& s = S();
  if (!s.initialized || !s.audioOpen) return -1;
  std::vector<std::uint8_t> bytes;
  if (!ReadWholeFile(path, bytes) || bytes.size() > 0x7FFFFFFF) return -1;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return -1;
  Mix_Chunk* chunk = Mix_LoadWAV_RW(rw, 1);
  if (!chunk) return -1;
  int handle = NewHandle();
  if (handle < 0) {
    Mix_FreeChunk(chunk);
    return -1;
  }
  auto sound = std::make_unique<Sound>();
  sound->chunk = chunk;
  sound->buffers.resize(static_cast<std::size_t>(std::clamp(buffers, 1, kMaxBuffers)));
  long long frameBytes = static_cast<long long>(s.audioChannels) * s.audioSampleBytes;
  sound->lengthMs = static_cast<int>(chunk->alen / frameBytes * 1000 / s.audioRate);
  sound->path = path;
  s.sounds[handle] = std::move(sound);
  return handle;
}

int StartSound(SoundHandle handle, int playType, int fromStart) {
  Sound* sound = FindSound(handle);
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

int headless::SoundPositionMs(int handle) {
  Sound* sound = FindSound(handle);
  if (!sound) return -1;
  if (sound->lastBuffer < 0) return 0;
  return static_cast<int>(HeadlessPosition(*sound, sound->buffers[sound->lastBuffer]));
}
