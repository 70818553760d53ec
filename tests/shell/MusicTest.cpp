/*
 * Tests the two background-music players and the scenario's music list on the headless platform.
 * Each test opens a HeadlessPlatformGuard and builds a scratch folder holding BGMList.txt and
 * small wav files. It loads the list with LoadBgmList, then drives Play, SetVolume, StartFade and
 * StepBgmFade, and checks the players' fields against the sound records the headless layer logs.
 * ClearSounds is called just before the step under test so only that step's records remain.
 * systemBgm and scenarioBgm are globals, so the checks rely on the state a fresh guard leaves.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/Music.h"
#include "platform/Headless.h"
#include "support/FontFiles.h"
#include "support/Keys.h"
#include "support/Scratch.h"
#include "support/TestPlatform.h"

namespace {

// Gathers the value of each Volume record logged so far, in order, skipping Start and Halt
// records, so a fade's count of volume writes can be set against its count of frames.
std::vector<int> VolumesSet() {
  std::vector<int> v;
  for (const auto& s : headless::Sounds())
    if (s.kind == headless::SoundRecord::Volume) v.push_back(s.value);
  return v;
}

// A scenario's BGM folder with the given list text and files a.wav, b.wav, c.wav.
struct BgmFolder {
  qvtest::Scratch dir;
  // Writes all three wav files whatever the list says, so a list can name one that is absent, such
  // as none.wav, or reuse any of a, b and c.
  explicit BgmFolder(const std::string& list) {
    for (const char* f : {"a.wav", "b.wav", "c.wav"}) qvtest::WriteWav(dir.File(f));
    qvtest::WriteBytes(ListPath(), list);
  }
  std::string ListPath() const { return dir.File("BGMList.txt"); }
  // The trailing slash matters because LoadBgmList joins this prefix directly to each name in the
  // list, as the PathOf checks below show.
  std::string Prefix() const { return dir.Path() + "/"; }
};

}  // namespace

TEST(BgmPlayer, StartValues) {
  qvtest::HeadlessPlatformGuard guard;
  for (BgmPlayer* p : {static_cast<BgmPlayer*>(&systemBgm), static_cast<BgmPlayer*>(&scenarioBgm)}) {
    EXPECT_EQ(p->current, -1);
    EXPECT_EQ(p->volume, 0);
    EXPECT_EQ(p->step, 255);
    EXPECT_EQ(p->multiplier, 1);
    EXPECT_EQ(p->fadeIn, 0);
    EXPECT_EQ(p->fading, 0);
  }
  for (SoundHandle h : systemBgm.handles) EXPECT_EQ(h, 0);
  EXPECT_TRUE(scenarioBgm.tracks.empty());
}

TEST(BgmPlayer, FadeOutFrom255WithStep8TakesThirtyTwoFrames) {
  qvtest::HeadlessPlatformGuard guard;
  BgmFolder folder("1,a.wav\r\n");
  LoadBgmList(folder.ListPath(), folder.Prefix());
  scenarioBgm.Play(1);
  scenarioBgm.SetVolume(255);
  headless::ClearSounds();
  scenarioBgm.StartFade(false, 8);
  int frames = 0;
  // The 100-frame cap ends the loop if fading never clears, so a failure shows up as a wrong count
  // instead of a hang.
  while (scenarioBgm.fading && frames < 100) {
    StepBgmFade();
    ++frames;
  }
  // Falling from 255 by 8 a frame leaves 7 after 31 frames; the 32nd frame clamps the volume to 0
  // rather than going to -1.
  EXPECT_EQ(frames, 32);
  std::vector<int> volumes = VolumesSet();
  ASSERT_EQ(volumes.size(), 32u);
  EXPECT_EQ(volumes[0], 247);
  EXPECT_EQ(volumes[30], 7);  // 255 - 8 x 31
  EXPECT_EQ(volumes[31], 0);
  EXPECT_EQ(scenarioBgm.volume, 0);
}

TEST(BgmPlayer, FadeInAndMultipliers) {
  qvtest::HeadlessPlatformGuard guard;
  struct Case {
    int step, multiplier, frames;
  } cases[] = {{8, 1, 32}, {8, 8, 4}, {8, 255, 1}, {255, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.step << " x" << c.multiplier);
    // A fresh player per case keeps the last case's volume and multiplier from carrying over.
    systemBgm = SystemBgmPlayer();
    systemBgm.multiplier = c.multiplier;
    systemBgm.StartFade(true, c.step);
    int frames = 0;
    while (systemBgm.fading && frames < 100) {
      systemBgm.StepFade();
      ++frames;
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(systemBgm.volume, 255);
  }
}

TEST(BgmPlayer, FadeWithoutTrackSetsNoVolume) {
  qvtest::HeadlessPlatformGuard guard;
  headless::ClearSounds();
  scenarioBgm.volume = 100;
  scenarioBgm.StartFade(false, 50);
  StepBgmFade();
  // With no track playing, the fade still moves the volume from 100 to 50 but logs no Volume
  // record.
  EXPECT_EQ(scenarioBgm.volume, 50);
  EXPECT_TRUE(headless::Sounds().empty());
}

TEST(BgmPlayer, TitleMusicPlaysLoopedAndStops) {
  qvtest::HeadlessPlatformGuard guard;
  LoadTitleMusic();
  ASSERT_GT(systemBgm.handles[0], 0);
  headless::ClearSounds();
  systemBgm.Play(0);
  systemBgm.SetVolume(255);
  ASSERT_EQ(headless::Sounds().size(), 2u);
  EXPECT_EQ(headless::Sounds()[0].kind, headless::SoundRecord::Start);
  EXPECT_EQ(headless::Sounds()[0].value, PlayLooped);
  EXPECT_TRUE(headless::Sounds()[0].fromStart);
  EXPECT_EQ(headless::Sounds()[1].kind, headless::SoundRecord::Volume);
  EXPECT_EQ(headless::Sounds()[1].value, 255);
  EXPECT_EQ(IsSoundPlaying(systemBgm.handles[0]), 1);
  systemBgm.Stop();
  EXPECT_EQ(systemBgm.current, -1);
  EXPECT_EQ(systemBgm.volume, 0);
  EXPECT_EQ(IsSoundPlaying(systemBgm.handles[0]), 0);
  EXPECT_EQ(headless::Sounds().back().kind, headless::SoundRecord::Halt);
}

TEST(BgmList, LineSyntaxAndDuplicateIds) {
  qvtest::HeadlessPlatformGuard guard;
  BgmFolder folder(
      "// music of the scenario\r\n"
      "\r\n"
      "1,a.wav\r\n"
      "2,b.wav,\r\n"       // a trailing comma still gives two fields
      "3,a.wav,extra\r\n"  // three fields: ignored
      " // 4,a.wav\r\n"    // not a comment, one field: ignored
      "5\r\n"
      "x7,c.wav\r\n"   // lenient id: 0
      "1,c.wav\r\n");  // a later line replaces id 1
  // Ids 1, 2 and 0 (from "x7") load. Ids 3, 4 and 5 sit on lines with the wrong number of fields.
  // tracks holds three entries, and id 1 takes c.wav from its last line.
  LoadBgmList(folder.ListPath(), folder.Prefix());
  EXPECT_TRUE(HasBgm(1));
  EXPECT_TRUE(HasBgm(2));
  EXPECT_TRUE(HasBgm(0));
  EXPECT_FALSE(HasBgm(3));
  EXPECT_FALSE(HasBgm(4));
  EXPECT_FALSE(HasBgm(5));
  EXPECT_EQ(scenarioBgm.tracks.size(), 3u);
  EXPECT_EQ(headless::PathOf(scenarioBgm.tracks[1]), folder.Prefix() + "c.wav");
  EXPECT_EQ(headless::PathOf(scenarioBgm.tracks[2]), folder.Prefix() + "b.wav");
}

TEST(BgmList, NextListReleasesTheOldSoundsButKeepsTheirIds) {
  qvtest::HeadlessPlatformGuard guard;
  BgmFolder first("1,a.wav\r\n2,b.wav\r\n");
  LoadBgmList(first.ListPath(), first.Prefix());
  // The old handle for id 2 is kept so that, after the second list loads, it can be checked as
  // released even though id 2 stays in tracks.
  SoundHandle oldTwo = scenarioBgm.tracks[2];
  ASSERT_GT(oldTwo, 0);
  BgmFolder second("1,c.wav\r\n");
  LoadBgmList(second.ListPath(), second.Prefix());
  EXPECT_TRUE(HasBgm(2));
  EXPECT_EQ(headless::PathOf(oldTwo), "");  // released
  headless::ClearSounds();
  scenarioBgm.Play(2);  // a released sound plays nothing
  EXPECT_TRUE(headless::Sounds().empty());
  // current still becomes 2 although nothing started.
  EXPECT_EQ(scenarioBgm.current, 2);

  // A missing list changes nothing.
  SoundHandle one = scenarioBgm.tracks[1];
  LoadBgmList(second.dir.File("absent.txt"), second.Prefix());
  EXPECT_EQ(scenarioBgm.tracks[1], one);
  EXPECT_NE(headless::PathOf(one), "");
}

TEST(BgmList, StopWithoutTrackChangesNothing) {
  qvtest::HeadlessPlatformGuard guard;
  scenarioBgm.volume = 40;
  headless::ClearSounds();
  StopBgm();
  EXPECT_EQ(scenarioBgm.volume, 40);
  EXPECT_TRUE(headless::Sounds().empty());
}

TEST(BgmList, MissingFileGivesMinusOne) {
  qvtest::HeadlessPlatformGuard guard;
  BgmFolder folder("9,none.wav\r\n");
  LoadBgmList(folder.ListPath(), folder.Prefix());
  ASSERT_TRUE(HasBgm(9));
  // An absent file is stored as -1. Play, SetVolume and StopBgm on it still run, and StopBgm
  // clears current.
  EXPECT_EQ(scenarioBgm.tracks[9], -1);
  scenarioBgm.Play(9);
  scenarioBgm.SetVolume(200);
  StopBgm();
  EXPECT_EQ(scenarioBgm.current, -1);
}

// A new scenario track started while another plays, as the music command does
// it: the replaced track goes on at its last volume, no longer the player's,
// while the new one fades in; both are streamed, and both sound.
TEST(BgmList, AReplacedTrackGoesOnSoundingBesideTheNewOne) {
  qvtest::HeadlessPlatformGuard guard;
  qvtest::Scratch dir;
  qvtest::WriteBytes(dir.File("a.wav"), qvtest::SquareWavBytes(700));
  qvtest::WriteBytes(dir.File("b.wav"),
                     qvtest::WavBytes(500, [](int i) { return static_cast<std::int16_t>(i % 40 * 100); }));
  qvtest::WriteBytes(dir.File("BGMList.txt"), "1,a.wav\r\n2,b.wav\r\n");
  LoadBgmList(dir.File("BGMList.txt"), dir.Path() + "/");
  const SoundHandle first = scenarioBgm.tracks[1], second = scenarioBgm.tracks[2];
  ASSERT_GT(first, 0);
  ASSERT_GT(second, 0);
  scenarioBgm.Play(1);
  scenarioBgm.SetVolume(200);
  scenarioBgm.Play(2);
  scenarioBgm.SetVolume(0);
  scenarioBgm.StartFade(true, 8);
  // Ten frames at step 8 leave the new track's fade-in still running while the first track keeps
  // sounding.
  for (int frame = 0; frame < 10; ++frame) StepBgmFade();
  EXPECT_EQ(scenarioBgm.current, 2);
  EXPECT_EQ(IsSoundPlaying(first), 1);
  EXPECT_EQ(IsSoundPlaying(second), 1);
  // Each plays its own samples, from its own start.
  for (SoundHandle track : {first, second}) {
    const std::vector<std::uint8_t> whole = headless::DecodedSamples(track);
    ASSERT_GT(whole.size(), 8000u);
    // The first 8000 bytes heard are compared with the head of the whole decode, so each track
    // must start from its own first sample.
    const std::vector<std::uint8_t> heard = headless::PullSamples(track, 8000);
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), whole.begin()));
  }
  // The end of the viewing stops both.
  StopScenarioMusic();
  EXPECT_EQ(IsSoundPlaying(first), 0);
  EXPECT_EQ(IsSoundPlaying(second), 0);
}

// Every line opens and probes a track: a list that repeats lines for megabytes
// loads only its first kMaxBgmListEntries of them, the rest ignored.
TEST(BgmList, LoadsAtMostItsBoundOfLines) {
  qvtest::HeadlessPlatformGuard guard;
  // The comment line and the three-field line are ignored. As the checks show, they do not use up
  // the bound: ids 0 to kMaxBgmListEntries-1 all load.
  std::string list = "// tracks\r\nno,fields,three\r\n";
  for (int id = 0; id < kMaxBgmListEntries + 40; ++id) list += std::to_string(id) + ",a.wav\r\n";
  BgmFolder folder(list);
  LoadBgmList(folder.ListPath(), folder.Prefix());
  EXPECT_EQ(scenarioBgm.tracks.size(), static_cast<std::size_t>(kMaxBgmListEntries));
  EXPECT_TRUE(HasBgm(kMaxBgmListEntries - 1));
  EXPECT_FALSE(HasBgm(kMaxBgmListEntries));

  // One id repeated: the lines past the bound do not replace it.
  list.clear();
  for (int n = 0; n < kMaxBgmListEntries; ++n) list += "3,a.wav\r\n";
  list += "3,b.wav\r\n";
  BgmFolder repeated(list);
  LoadBgmList(repeated.ListPath(), repeated.Prefix());
  // The bound counts lines, not distinct ids: kMaxBgmListEntries lines of "3,a.wav" fill it, so
  // the later "3,b.wav" has no effect.
  EXPECT_EQ(headless::PathOf(scenarioBgm.tracks.at(3)), repeated.Prefix() + "a.wav");
}
