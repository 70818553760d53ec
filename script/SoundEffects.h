// The running scenario's sound effects: the table its "SoundFileList.txt"
// fills, the one switch that fast-forward and the skip to a section turn off,
// the effects the pause menu halted, and the "<snd>" command.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Platform.h"
#include "script/Command.h"

// Effect id -> sound. Entries are never removed: an id of an earlier scenario
// that the new list does not name keeps its released handle and plays nothing.
extern std::unordered_map<int, SoundHandle> soundEffects;
// 1: effects may start; 0: PlaySoundEffect plays nothing.
extern unsigned char soundEffectsEnabled;
// Ids of the effects that were playing when the pause menu opened.
extern std::vector<int> pausedSoundIds;

// The most "id,file" lines a sound effect list loads. Every line loads and
// later decodes a sound, held while the scenario runs, so a list that repeats
// one line for megabytes would decode it hundreds of thousands of times; a
// hand-written scenario has some ten or twenty effects, and 128 effects of a
// second or two hold under a hundred megabytes.
constexpr int kMaxSoundListEntries = 128;

// Releases every handle of the table, then reads the list ("id,file" per
// line, files relative to `folder`, which ends in "/") into it. A list that
// does not open loads nothing (the handles are released all the same). The
// sounds are decoded later (LoadSoundFileLater): a frame each, or at their
// first play. Only the first kMaxSoundListEntries such lines are taken; the
// rest of the list is ignored.
void LoadSoundEffectList(const std::string& listPath, const std::string& folder);

// Plays the effect from its start while effects are enabled; an id the table
// lacks plays nothing.
void PlaySoundEffect(int id);

// The table, the switch and the paused list back to their start-up state,
// without releasing (tests; the platform has its own reset).
void ResetSoundEffects();

// "<snd>": sets the effect's volume (kept for its later plays) and plays it.
class SoundCommand final : public CommandBase {
 public:
  SoundCommand(int id, int volume) : effectId(id), effectVolume(volume) {}
  bool Update() override;
  int NextBlock() override { return 0; }

  int effectId;
  int effectVolume;  // 0..255
};

std::shared_ptr<CommandBase> MakeSoundCommand(const std::vector<std::string>& fields, int objectId);
