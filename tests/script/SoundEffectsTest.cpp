// The scenario's sound effects: the list loader, the play switch and "<snd>".
#include <gtest/gtest.h>

#include "field/ResourceLoading.h"
#include "platform/Headless.h"
#include "script/SoundEffects.h"
#include "support/CommandFixture.h"
#include "support/Scratch.h"

using namespace qvtest;

namespace {

class SoundEffects : public CommandFixture {
 protected:
  std::string Wav(const std::string& name, int ms = 1000) {
    return folder.WriteRaw("Sound/" + name, qvtest::SquareWavBytes(ms));
  }
  void Load(const std::vector<std::string>& lines) {
    LoadSoundEffectList(folder.Write("Sound/SoundFileList.txt", lines), folder / "Sound/");
  }
  // Plays of the sound recorded since the last ClearSounds (each from its
  // start, in the background).
  static int Starts(SoundHandle sound) {
    int n = 0;
    for (const auto& s : headless::Sounds())
      if (s.kind == headless::SoundRecord::Start && s.handle == sound) {
        EXPECT_EQ(s.value, PlayInBackground);
        EXPECT_TRUE(s.fromStart);
        ++n;
      }
    return n;
  }

  qvtest::Scratch folder;
};

TEST_F(SoundEffects, TheListLoadsTwoFieldLinesFromTheSoundFolder) {
  Wav("door.wav");
  Wav("bell.wav");
  Load({"// effects", "", "3,door.wav", "4,bell.wav,extra", "[Sound]", "3"});
  ASSERT_EQ(soundEffects.size(), 1u);
  ASSERT_TRUE(soundEffects.count(3));
  EXPECT_GT(soundEffects.at(3), 0);
  EXPECT_EQ(headless::PathOf(soundEffects.at(3)), folder / "Sound/door.wav");
}

TEST_F(SoundEffects, OddIdsAndRepeatedIds) {
  Wav("a.wav");
  Wav("b.wav");
  Wav("c.wav");
  Load({"x,a.wav", "5,b.wav", "5,c.wav", "7,missing.wav"});
  ASSERT_TRUE(soundEffects.count(0));  // an id that is no number reads 0
  EXPECT_EQ(headless::PathOf(soundEffects.at(5)), folder / "Sound/c.wav");
  EXPECT_EQ(soundEffects.at(7), -1);  // a file that does not load plays nothing
  // The sound the repeated line replaced is released, not left loaded.
  int released = 0;
  for (const auto& s : headless::Sounds())
    if (s.kind == headless::SoundRecord::Release) ++released;
  EXPECT_EQ(released, 1);
  PlaySoundEffect(7);  // nothing to play, nothing fails
}

TEST_F(SoundEffects, ANewListReleasesEverySoundAndKeepsOldIds) {
  Wav("1.wav");
  Wav("2.wav");
  Wav("3.wav");
  Load({"1,1.wav", "2,2.wav", "3,3.wav"});
  SoundHandle three = soundEffects.at(3);
  Load({"1,1.wav", "2,2.wav"});
  EXPECT_EQ(soundEffects.size(), 3u);
  EXPECT_EQ(soundEffects.at(3), three);
  headless::ClearSounds();
  PlaySoundEffect(3);
  EXPECT_EQ(IsSoundPlaying(three), -1);  // released: plays nothing
  PlaySoundEffect(1);
  EXPECT_EQ(IsSoundPlaying(soundEffects.at(1)), 1);

  // A list that does not open releases everything and loads nothing.
  SoundHandle one = soundEffects.at(1);
  LoadSoundEffectList(folder / "Sound/none.txt", folder / "Sound/");
  EXPECT_EQ(soundEffects.size(), 3u);
  EXPECT_EQ(IsSoundPlaying(one), -1);
}

// The list's load decodes none of its sounds (an episode's entry reads it);
// an effect played before a frame has decoded it sounds from that play.
TEST_F(SoundEffects, TheListDecodesNothingAndAnEffectSoundsAtItsFirstPlay) {
  Wav("door.wav", 5000);
  Wav("bell.wav");
  const int decodes = headless::SoundFileDecodes();
  Load({"3,door.wav", "4,bell.wav"});
  EXPECT_EQ(headless::SoundFileDecodes(), decodes);
  headless::ClearSounds();
  PlaySoundEffect(3);
  EXPECT_EQ(Starts(soundEffects.at(3)), 1);
  EXPECT_EQ(IsSoundPlaying(soundEffects.at(3)), 1);
  EXPECT_EQ(headless::SoundFileDecodes(), decodes + 1);
  EXPECT_FALSE(headless::DecodedSamples(soundEffects.at(4)).empty());
}

TEST_F(SoundEffects, PlayingFollowsTheSwitch) {
  Wav("door.wav", 5000);
  Load({"3,door.wav"});
  SoundHandle door = soundEffects.at(3);
  headless::ClearSounds();
  PlaySoundEffect(3);
  EXPECT_EQ(Starts(door), 1);
  PlaySoundEffect(9);  // not in the table
  EXPECT_EQ(headless::Sounds().size(), 1u);
  soundEffectsEnabled = 0;
  PlaySoundEffect(3);
  EXPECT_EQ(Starts(door), 1);
}

TEST_F(SoundEffects, TheSoundCommandSetsTheVolumeAndPlays) {
  Wav("door.wav", 5000);
  Load({"3,door.wav"});
  SoundHandle door = soundEffects.at(3);
  auto command = MakeSoundCommand({"<snd>", "3", "128"}, 0);
  ASSERT_TRUE(command);
  EXPECT_FALSE(command->blocking);
  headless::ClearSounds();
  EXPECT_TRUE(command->Update());
  ASSERT_EQ(headless::Sounds().size(), 2u);
  EXPECT_EQ(headless::Sounds()[0].kind, headless::SoundRecord::Volume);
  EXPECT_EQ(headless::Sounds()[0].handle, door);
  EXPECT_EQ(headless::Sounds()[0].value, 128);
  EXPECT_EQ(Starts(door), 1);
  // It acts again on every run; a later command sets the volume back.
  EXPECT_TRUE(MakeSoundCommand({"<snd>", "3", "255"}, 0)->Update());
  EXPECT_EQ(headless::Sounds()[2].value, 255);
  EXPECT_EQ(Starts(door), 2);

  // While effects are off the volume is set and nothing sounds.
  soundEffectsEnabled = 0;
  headless::ClearSounds();
  EXPECT_TRUE(command->Update());
  ASSERT_EQ(headless::Sounds().size(), 1u);
  EXPECT_EQ(headless::Sounds()[0].kind, headless::SoundRecord::Volume);

  // An id the table lacks: no volume, no sound, and the command still ends.
  soundEffectsEnabled = 1;
  headless::ClearSounds();
  EXPECT_TRUE(SoundCommand(4, 10).Update());
  EXPECT_TRUE(headless::Sounds().empty());
  EXPECT_FALSE(soundEffects.count(4));
}

TEST_F(SoundEffects, TheSoundFactoryTakesThreeFields) {
  EXPECT_EQ(CommandsFor({"<snd>", "3", "128"}), (std::vector<std::string>{"snd(3,128)"}));
  EXPECT_EQ(CommandsFor({"x<snd>", "a", "-5"}), (std::vector<std::string>{"snd(0,-5)"}));
  EXPECT_TRUE(CommandsFor({"<snd>", "3"}).empty());
  EXPECT_TRUE(CommandsFor({"<snd>", "3", "1", "2"}).empty());
  EXPECT_TRUE(CommandsFor({"<SND>", "3", "1"}).empty());
}

// A music track listed as an effect, and a WAV whose header says 1 sample a
// second: the frames after the list's load read each without decoding the
// track whole, "<snd>" plays the track (streamed) for its whole minute, and
// the other, which the mixer would have blown up to hundreds of megabytes,
// plays nothing.
TEST_F(SoundEffects, AListedTrackStreamsAndAWavOfOneHertzPlaysNothing) {
  Wav("rain.wav", 60000);
  std::string bomb = qvtest::SquareWavBytes(2267);  // 100 KB of samples
  bomb[24] = 1;  // the rate, 1 Hz
  bomb[25] = bomb[26] = bomb[27] = 0;
  bomb[28] = 2;  // the bytes a second
  bomb[29] = bomb[30] = bomb[31] = 0;
  folder.WriteRaw("Sound/bomb.wav", bomb);
  Load({"1,rain.wav", "2,bomb.wav"});
  ClearDrawTarget(nullptr);
  ClearDrawTarget(nullptr);
  EXPECT_TRUE(headless::SoundIsStreamed(soundEffects.at(1)));
  headless::ClearSounds();
  EXPECT_TRUE(SoundCommand(1, 200).Update());
  EXPECT_EQ(Starts(soundEffects.at(1)), 1);
  EXPECT_EQ(IsSoundPlaying(soundEffects.at(1)), 1);
  Sleep(59000);
  EXPECT_EQ(IsSoundPlaying(soundEffects.at(1)), 1);
  Sleep(2000);
  EXPECT_EQ(IsSoundPlaying(soundEffects.at(1)), 0);
  EXPECT_TRUE(SoundCommand(2, 255).Update());
  EXPECT_EQ(IsSoundPlaying(soundEffects.at(2)), -1);
  EXPECT_EQ(Starts(soundEffects.at(2)), 0);
}

TEST_F(SoundEffects, EnteringTheFieldReadsTheScenarioList) {
  Wav("door.wav");
  folder.Write("Sound/SoundFileList.txt", {"3,door.wav"});
  // The list path carries two slashes before the list name, as the field builds it.
  LoadSoundLists(folder.Path());
  ASSERT_TRUE(soundEffects.count(3));
  EXPECT_EQ(headless::PathOf(soundEffects.at(3)), folder / "Sound/door.wav");
}

// Every line loads (and later decodes) a sound: a list that repeats lines for
// megabytes loads only its first kMaxSoundListEntries of them.
TEST_F(SoundEffects, AListLoadsAtMostItsBoundOfLines) {
  Wav("door.wav", 20);
  std::vector<std::string> lines = {"// effects", "x,y,z"};
  for (int id = 0; id < kMaxSoundListEntries + 40; ++id) lines.push_back(std::to_string(id) + ",door.wav");
  Load(lines);
  EXPECT_EQ(soundEffects.size(), static_cast<std::size_t>(kMaxSoundListEntries));
  EXPECT_TRUE(soundEffects.count(kMaxSoundListEntries - 1));
  EXPECT_FALSE(soundEffects.count(kMaxSoundListEntries));
  // Repeating one id loads no more than that either: the lines past the bound
  // do not replace the entry.
  lines.assign(kMaxSoundListEntries, "7,door.wav");
  lines.push_back("7,other.wav");
  Load(lines);
  EXPECT_EQ(headless::PathOf(soundEffects.at(7)), folder / "Sound/door.wav");
}

}  // namespace
