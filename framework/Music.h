// The two music players: systemBgm plays the title music, scenarioBgm the
// tracks of the running scenario listed in its "BGMList.txt". Each has one
// current track, a volume 0..255 and a per-frame volume fade.
#pragma once

#include <string>
#include <unordered_map>

#include "platform/Platform.h"

// The state and rules both players share; they differ only in where their
// tracks are kept.
class BgmPlayer {
 public:
  int current = -1;    // the playing track, -1 = none
  int volume = 0;      // 0..255
  int step = 255;      // volume units per fade step, before the multiplier
  int multiplier = 1;  // 1; 8 fast-forwarding, 255 skipping (scenario player)
  unsigned char fadeIn = 0;
  unsigned char fading = 0;

  virtual ~BgmPlayer() = default;
  // The sound of a track, -1 when the player holds none under that id.
  virtual SoundHandle TrackHandle(int track) const = 0;

  // Plays a track looped from its beginning and makes it current. The volume
  // is left to the caller (SetVolume).
  void Play(int track);
  // volume := v and, with a current track, its sound's volume.
  void SetVolume(int v);
  // Halts the current track (keeping nothing else: the table stays), current
  // := -1, volume := 0. Nothing happens without a current track.
  void Stop();
  // step, direction and fading := 1; the caller then runs StepFade once per
  // frame while `fading` is 1.
  void StartFade(bool fadeIn, int step);
  // One frame of the volume fade; it does not test `fading`.
  void StepFade();
};

class SystemBgmPlayer : public BgmPlayer {
 public:
  static constexpr int kTrackCount = 10;
  // Track 0 is the title music; 1..9 are never used. 0 until loaded.
  SoundHandle handles[kTrackCount] = {};
  SoundHandle TrackHandle(int track) const override;
};

class ScenarioBgmPlayer : public BgmPlayer {
 public:
  ScenarioBgmPlayer() {
    tracks.max_load_factor(1.0f);
    tracks.rehash(8);
  }
  // BGM id -> sound. Handles are released only by the next LoadBgmList; the
  // ids stay (with released handles) until a new list overwrites them.
  std::unordered_map<int, SoundHandle> tracks;
  SoundHandle TrackHandle(int track) const override;
};

extern SystemBgmPlayer systemBgm;
extern ScenarioBgmPlayer scenarioBgm;

constexpr const char* kTitleMusicPath = "Data/SystemFiles/BGM/朝露喫煙所.mp3";

// The most "id,file" lines a music list loads. Each line opens and probes a
// track, so a list that repeats one line for megabytes would hold the entry
// for seconds; a hand-written scenario has some ten tracks.
constexpr int kMaxBgmListEntries = 256;

// Loads the title music into track 0 of systemBgm (3 play buffers).
void LoadTitleMusic();

// Reads a scenario's music list into scenarioBgm: every data line of exactly
// two fields "id,file" loads folderPrefix + file. A list that does not open
// changes nothing; otherwise every handle held so far is released first.
// Only the first kMaxBgmListEntries such lines are taken; the rest of the list
// is ignored.
void LoadBgmList(const std::string& listPath, const std::string& folderPrefix);
// Stops the current scenario track.
void StopBgm();
// Stops the scenario's music at the end of a viewing: the current track and
// every other track of the list still sounding.
void StopScenarioMusic();
// One frame of the scenario player's volume fade.
void StepBgmFade();
// Whether scenarioBgm holds the id (also after its handle was released).
bool HasBgm(int id);

// Both players back to their start-up values, without releasing (tests).
void ResetMusic();
