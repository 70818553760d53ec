#include "framework/Music.h"

#include "fileaccess/FileAccess.h"
#include "framework/TextData.h"

SystemBgmPlayer systemBgm;
ScenarioBgmPlayer scenarioBgm;

void BgmPlayer::Play(int track) {
  StartSound(TrackHandle(track), PlayLooped, 1);
  current = track;
}

void BgmPlayer::SetVolume(int v) {
  volume = v;
  if (current != -1) SetSoundVolume(v, TrackHandle(current));
}

void BgmPlayer::Stop() {
  if (current == -1) return;
  HaltSound(TrackHandle(current));
  current = -1;
  volume = 0;
}

void BgmPlayer::StartFade(bool in, int s) {
  step = s;
  fadeIn = in ? 1 : 0;
  fading = 1;
}

void BgmPlayer::StepFade() {
  long long delta = static_cast<long long>(step) * multiplier;
  long long v;
  if (delta == 0) {
    // A fade of speed 0 would never arrive: it is complete at once, at the
    // volume it starts from.
    v = volume;
    fading = 0;
  } else if (fadeIn) {
    v = volume + delta;
    if (v >= 255) {
      v = 255;
      fading = 0;
    }
  } else {
    v = volume - delta;
    if (v <= 0) {
      v = 0;
      fading = 0;
    }
  }
  volume = static_cast<int>(v);
  if (current != -1) SetSoundVolume(volume, TrackHandle(current));
}

SoundHandle SystemBgmPlayer::TrackHandle(int track) const {
  if (track < 0 || track >= kTrackCount) return -1;
  return handles[track];
}

SoundHandle ScenarioBgmPlayer::TrackHandle(int track) const {
  auto it = tracks.find(track);
  return it == tracks.end() ? -1 : it->second;
}

void LoadTitleMusic() { systemBgm.handles[0] = LoadMusicFile(kTitleMusicPath, 3); }

void LoadBgmList(const std::string& listPath, const std::string& folderPrefix) {
  FileHandle handle = OpenTextFile(listPath);
  if (handle == 0) return;
  for (auto& [id, sound] : scenarioBgm.tracks) ReleaseHandle(sound);
  std::string buffer;
  int entries = 0;
  while (FileHandleAtEnd(handle) == 0 && entries < kMaxBgmListEntries) {
    if (ReadTextLine(buffer, kTextLineBufferSize, handle) < 0) break;
    std::string line(buffer.c_str());
    if (IsSkippedLine(line)) continue;
    std::vector<std::string> fields = SplitByComma(line);
    if (fields.size() != 2) continue;
    ++entries;
    int id = ParseLenientInt(fields[0]);
    // A later line with the same id replaces the entry; the earlier sound is
    // not reachable any more, so it is released rather than kept until exit
    // (for an entry of an earlier list this is a no-op).
    // Streamed: the load keeps the file's bytes, and a track decodes while it
    // plays, so entering the episode decodes nothing.
    const SoundHandle sound = LoadMusicFile((folderPrefix + fields[1]).c_str(), 3);
    auto [it, inserted] = scenarioBgm.tracks.try_emplace(id, sound);
    if (!inserted) {
      ReleaseHandle(it->second);
      it->second = sound;
    }
  }
  CloseFileHandle(handle);
}

void StopBgm() { scenarioBgm.Stop(); }

void StopScenarioMusic() {
  scenarioBgm.Stop();
  // A track replaced by another without a stop still loops, no longer the
  // player's: it must not go on past the viewing.
  for (auto& [id, sound] : scenarioBgm.tracks)
    if (IsSoundPlaying(sound) == 1) HaltSound(sound);
}

void StepBgmFade() { scenarioBgm.StepFade(); }

bool HasBgm(int id) { return scenarioBgm.tracks.count(id) != 0; }

void ResetMusic() {
  systemBgm = SystemBgmPlayer();
  scenarioBgm = ScenarioBgmPlayer();
}
