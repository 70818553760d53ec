// The screen and music commands frame by frame: screen fades, the flash
// overlay, the scenario music's starts, stops and volume fades, and the
// time-passing effect, at normal speed, fast-forwarding and skipping.
#include <gtest/gtest.h>

#include <climits>

#include "framework/Music.h"
#include "framework/ScreenFade.h"
#include "platform/Headless.h"
#include "script/PictureLayers.h"
#include "script/ScreenCommands.h"
#include "script/SoundEffects.h"
#include "support/CommandFixture.h"
#include "support/Keys.h"
#include "support/Scratch.h"

using namespace qvtest;

namespace {

using Lines = std::vector<std::string>;

class ScreenCommands : public CommandFixture {
 protected:
  // Updates once per frame; the frame (from 1) of the first true, 0 if none.
  template <class Each>
  static int FramesUntilFinished(CommandBase& c, int limit, Each each) {
    for (int frame = 1; frame <= limit; ++frame) {
      bool done = c.Update();
      each(frame);
      if (done) return frame;
    }
    return 0;
  }
  static int FramesUntilFinished(CommandBase& c, int limit) {
    return FramesUntilFinished(c, limit, [](int) {});
  }
  // The brightness that later draws get: one image drawn and its record read.
  static int DrawBrightness() {
    static ImageHandle image = -1;
    image = LoadImageFile("Data/SystemFiles/FlashWindow.png");
    headless::ClearDraws();
    DrawImage(0, 0, image, 0);
    return headless::Draws().empty() ? -1 : headless::Draws().back().brightness[0];
  }
  // A WAV file of the given length in the scratch folder.
  std::string Wav(const std::string& name, int ms) { return folder.WriteRaw(name, qvtest::SquareWavBytes(ms)); }

  qvtest::Scratch folder;
};

TEST_F(ScreenCommands, FactoriesTakeTheirLinesOnly) {
  struct Case {
    Lines fields;
    Lines made;
  } cases[] = {
      {{"<trns>", "16"}, {"trns(+16)"}},
      {{"<trns>", "-8"}, {"trns(-8)"}},
      {{"<trns>", "0"}, {}},
      {{"<trns>", "fast"}, {}},  // not a number: 0
      {{"<trns>"}, {}},
      {{"<trns>", "8", "1"}, {}},
      // The most negative int fades with the largest step rather than overflowing.
      {{"<trns>", "-2147483648"}, {"trns(-2147483647)"}},
      {{"<flsh>", "32"}, {"flsh(+32)"}},
      {{"<flsh>", "-64"}, {"flsh(-64)"}},
      {{"<flsh>", "0"}, {}},
      {{"<bgm>", "2", "true", "0", "10"}, {"bgm(2,start,0,10)"}},
      {{"<bgm>", "2", "untrue", "0", "10"}, {"bgm(2,start,0,10)"}},
      {{"<bgm>", "2", "TRUE", "0", "-10"}, {"bgm(2,stop,0,-10)"}},
      {{"<bgm>", "2", "true", "0"}, {}},
      {{"<bgm>", "2", "true", "0", "1", "2"}, {}},
      {{"<elp>"}, {"elp"}},
      {{"<elp>", ""}, {}},
      // A line holding two tags yields both commands, table A's first.
      {{"<trns><mark>", "-8"}, {"trns(-8)", "mark(-8)"}},
      {{"<elp><title>"}, {"title", "elp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields[0] + " n=" + std::to_string(c.fields.size()));
    EXPECT_EQ(CommandsFor(c.fields), c.made);
  }
}

TEST_F(ScreenCommands, TransitionsStepTheOneScreenFade) {
  struct Case {
    int brightness, multiplier, n, frames, end;
  } cases[] = {
      {0, 1, 16, 16, 255},             // 16 x 16 = 256, clamped
      {255, 1, 16, 1, 255},            // already bright: the first step ends it
      {255, 1, -8, 32, 0},             // 255 - 8 x 31 = 7, then 0
      {255, 8, -8, 4, 0},              // fast-forward: steps of 64
      {255, 255, -8, 1, 0},            // skipping
      {100, 255, 2147483647, 1, 255},  // no overflow with the largest step
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.brightness) + " x" + std::to_string(c.multiplier) + " N=" + std::to_string(c.n));
    ResetScreenFade();
    screenFade.brightness = c.brightness;
    screenFade.multiplier = c.multiplier;
    auto command = MakeTransitionCommand({"<trns>", std::to_string(c.n)}, 0);
    ASSERT_TRUE(command);
    EXPECT_FALSE(command->blocking);
    EXPECT_EQ(FramesUntilFinished(*command, 100), c.frames);
    EXPECT_EQ(screenFade.brightness, c.end);
    EXPECT_EQ(DrawBrightness(), c.end);
    EXPECT_EQ(screenFade.multiplier, c.multiplier);  // the multiplier is the hooks'
  }
}

TEST_F(ScreenCommands, ATransitionRunAgainOnlyStepsTheFade) {
  TransitionCommand out(false, 64);
  EXPECT_EQ(FramesUntilFinished(out, 10), 4);
  // Another command brightens a little; the old one, run again, keeps its
  // started state and steps the fade in the direction now set.
  TransitionCommand in(true, 10);
  in.Update();
  EXPECT_EQ(screenFade.brightness, 10);
  EXPECT_FALSE(out.Update());
  EXPECT_EQ(screenFade.brightness, 20);
  out.Reset();
  out.Update();
  EXPECT_EQ(screenFade.brightness, 0);
}

TEST_F(ScreenCommands, TwoTransitionsAtOnceDriveTheFadeTwicePerFrame) {
  TransitionCommand first(false, 8);
  TransitionCommand second(true, 16);
  screenFade.brightness = 100;
  first.Update();   // 92
  second.Update();  // the later start rules: up by 16
  EXPECT_EQ(screenFade.brightness, 108);
  first.Update();
  second.Update();
  EXPECT_EQ(screenFade.brightness, 140);
}

TEST_F(ScreenCommands, FlashesFadeTheOverlay) {
  FlashState& flash = fieldManager.flash;
  // Rising from 0 at 32: the 8th frame reaches 255, and the overlay stays.
  FlashEffectCommand up(true, 32);
  std::vector<int> alphas;
  EXPECT_EQ(FramesUntilFinished(up, 20, [&](int) { alphas.push_back(flash.alpha); }), 8);
  EXPECT_EQ(alphas, (std::vector<int>{32, 64, 96, 128, 160, 192, 224, 255}));
  EXPECT_TRUE(flash.visible);
  EXPECT_FALSE(flash.active);

  // Falling at 64 from 255: 191, 127, 63, 0, then hidden.
  FlashEffectCommand down(false, 64);
  EXPECT_EQ(FramesUntilFinished(down, 20), 4);
  EXPECT_EQ(flash.alpha, 0);
  EXPECT_FALSE(flash.visible);

  // Falling while hidden at 0: shown for no frame.
  FlashEffectCommand again(false, 64);
  EXPECT_EQ(FramesUntilFinished(again, 20), 1);
  EXPECT_FALSE(flash.visible);

  // Fast-forwarding, a rise of 255 covers the screen in one frame.
  flash.speed = 8;
  FlashEffectCommand white(true, 255);
  EXPECT_EQ(FramesUntilFinished(white, 20), 1);
  EXPECT_EQ(flash.alpha, 255);
  EXPECT_TRUE(flash.visible);

  // The largest step times the skip's 255 does not overflow.
  flash.speed = 255;
  FlashEffectCommand fast(false, INT_MAX);
  EXPECT_EQ(FramesUntilFinished(fast, 20), 1);
  EXPECT_EQ(flash.alpha, 0);
}

TEST_F(ScreenCommands, MusicStartsFadesAndStops) {
  std::string list = folder.Write("BGM/BGMList.txt", {"1,one.wav", "2,two.wav"});
  Wav("BGM/one.wav", 2000);
  Wav("BGM/two.wav", 2000);
  LoadBgmList(list, folder / "BGM/");
  SoundHandle one = scenarioBgm.tracks.at(1);
  SoundHandle two = scenarioBgm.tracks.at(2);
  ASSERT_GT(one, 0);

  BGMCommand first(1, kBgmStart, 255, 0);
  EXPECT_TRUE(first.Update());  // full volume, speed 0: done in its first frame
  EXPECT_EQ(scenarioBgm.current, 1);
  EXPECT_EQ(IsSoundPlaying(one), 1);

  // Track 2 starts at 0 and rises by 10 a frame: 255 in the 26th frame; track 1 plays on.
  headless::ClearSounds();
  BGMCommand second(2, kBgmStart, 0, 10);
  std::vector<int> volumes;
  EXPECT_EQ(FramesUntilFinished(second, 100, [&](int) { volumes.push_back(scenarioBgm.volume); }), 26);
  EXPECT_EQ(volumes.front(), 10);
  EXPECT_EQ(volumes[24], 250);
  EXPECT_EQ(volumes.back(), 255);
  EXPECT_EQ(scenarioBgm.current, 2);
  EXPECT_EQ(IsSoundPlaying(one), 1);
  EXPECT_EQ(IsSoundPlaying(two), 1);
  ASSERT_FALSE(headless::Sounds().empty());
  EXPECT_EQ(headless::Sounds()[0].kind, headless::SoundRecord::Start);
  EXPECT_EQ(headless::Sounds()[0].handle, two);
  EXPECT_EQ(headless::Sounds()[0].value, PlayLooped);
  EXPECT_TRUE(headless::Sounds()[0].fromStart);

  // Stopping at -10 from 255: 0 in the 26th frame, and the track is halted.
  BGMCommand stop(2, kBgmStop, 0, -10);
  EXPECT_EQ(FramesUntilFinished(stop, 100), 26);
  EXPECT_EQ(scenarioBgm.current, -1);
  EXPECT_EQ(IsSoundPlaying(two), 0);
  EXPECT_EQ(IsSoundPlaying(one), 1);
}

TEST_F(ScreenCommands, MusicFadeEdgeCases) {
  std::string list = folder.Write("BGM/BGMList.txt", {"1,one.wav"});
  Wav("BGM/one.wav", 500);
  LoadBgmList(list, folder / "BGM/");

  // A speed of 0 is a fade complete at once: below full volume too, the
  // command ends in its first frame at the volume it starts with.
  BGMCommand still(1, kBgmStart, 100, 0);
  EXPECT_EQ(FramesUntilFinished(still, 10), 1);
  EXPECT_EQ(scenarioBgm.volume, 100);
  EXPECT_EQ(scenarioBgm.current, 1);

  // A stop with a positive speed first raises the volume to 255, then halts.
  BGMCommand up(1, kBgmStop, 0, 50);
  EXPECT_EQ(FramesUntilFinished(up, 100), 4);  // 150, 200, 250, 255
  EXPECT_EQ(scenarioBgm.current, -1);
  EXPECT_EQ(scenarioBgm.volume, 0);

  // An id the list lacks starts nothing; its fade applies to the current track.
  BGMCommand start(1, kBgmStart, 200, 0);
  start.Update();
  BGMCommand missing(9, kBgmStart, 0, -100);
  EXPECT_EQ(FramesUntilFinished(missing, 10), 2);
  EXPECT_EQ(scenarioBgm.current, 1);
  EXPECT_EQ(scenarioBgm.volume, 0);

  // A start volume out of range is taken as the nearest volume.
  BGMCommand loud(1, kBgmStart, 1000, -5);
  loud.Update();
  EXPECT_EQ(scenarioBgm.volume, 250);

  // Skipping: the multiplier 255 ends any fade in one frame, also with the
  // largest speed.
  scenarioBgm.multiplier = 255;
  BGMCommand fast(1, kBgmStop, 0, INT_MIN);
  EXPECT_EQ(FramesUntilFinished(fast, 10), 1);
  EXPECT_EQ(scenarioBgm.current, -1);
}

TEST_F(ScreenCommands, AScriptWaitingOnAMusicFadeOfSpeedZeroGoesOn) {
  std::string list = folder.Write("BGM/BGMList.txt", {"1,one.wav"});
  Wav("BGM/one.wav", 2000);
  LoadBgmList(list, folder / "BGM/");
  // Start below full volume and stop, each at speed 0, each waited on.
  Sequence sequence = CompileScript(
      {"<bgm>,1,true,100,0", "<wt>,cmd", "<var>,var1=1", "<bgm>,1,false,0,0", "<wt>,cmd", "<var>,var2=1"});
  PrepareSequence(sequence, nullptr);
  bool serial = false;
  RunSequenceStep(sequence, serial);
  EXPECT_EQ(scenarioBgm.current, 1);
  EXPECT_EQ(scenarioBgm.volume, 100);
  int frames = 1;
  while (scriptVariables[2] != 1 && frames < 100) {
    RunSequenceStep(sequence, serial);
    ++frames;
  }
  EXPECT_EQ(scriptVariables[1], 1);
  EXPECT_EQ(scriptVariables[2], 1);
  EXPECT_LE(frames, 4);
  EXPECT_EQ(scenarioBgm.current, -1);
  EXPECT_EQ(IsSoundPlaying(scenarioBgm.tracks.at(1)), 0);
}

TEST_F(ScreenCommands, AMusicCommandRunAgainOnlyStepsTheFade) {
  std::string list = folder.Write("BGM/BGMList.txt", {"1,one.wav"});
  Wav("BGM/one.wav", 500);
  LoadBgmList(list, folder / "BGM/");
  BGMCommand start(1, kBgmStart, 0, 255);
  EXPECT_TRUE(start.Update());
  StopBgm();
  // Not started again: no track starts, the fade runs on the volume alone.
  headless::ClearSounds();
  EXPECT_TRUE(start.Update());
  EXPECT_EQ(scenarioBgm.volume, 255);
  EXPECT_EQ(scenarioBgm.current, -1);
  for (const auto& s : headless::Sounds()) EXPECT_NE(s.kind, headless::SoundRecord::Start);
  start.Reset();
  start.Update();
  EXPECT_EQ(scenarioBgm.current, 1);
}

class TimePassing : public ScreenCommands {
 protected:
  TimePassing() {
    auto picture = std::make_shared<PictureManage>();
    picture->id = kTimePassingPicture;
    picture->x = 77;
    picture->y = 88;
    pictures[kTimePassingPicture] = picture;
    std::string list = folder.Write("Sound/SoundFileList.txt", {"15,chime.wav"});
    Wav("Sound/chime.wav", 3000);
    LoadSoundEffectList(list, folder / "Sound/");
    chime = soundEffects.at(kTimePassingSound);
  }
  PictureManage& Picture() { return *pictures.at(kTimePassingPicture); }
  bool Shown() {
    auto it = pictureLayers.find(kTimePassingLayer);
    return it != pictureLayers.end() && it->second.get() == &Picture();
  }
  SoundHandle chime = -1;
};

TEST_F(TimePassing, ThePictureSlidesAcrossIn49DrawnFrames) {
  TimeElapsedEffectCommand elp;
  std::vector<int> drawnX;
  int frames = FramesUntilFinished(elp, 200, [&](int) {
    if (Shown()) drawnX.push_back(Picture().x);
  });
  EXPECT_EQ(frames, 50);
  ASSERT_EQ(drawnX.size(), 49u);
  EXPECT_EQ(drawnX.front(), 640);
  EXPECT_EQ(drawnX[1], 595);
  EXPECT_EQ(drawnX.back(), 640 - 45 * 48);
  EXPECT_EQ(Picture().y, 0);
  EXPECT_FALSE(pictureLayers.count(kTimePassingLayer));
  // The chime sounded once, at full volume.
  EXPECT_EQ(IsSoundPlaying(chime), 1);
  int starts = 0;
  for (const auto& s : headless::Sounds())
    if (s.handle == chime && s.kind == headless::SoundRecord::Start) ++starts;
  EXPECT_EQ(starts, 1);
}

TEST_F(TimePassing, LeftShiftAndTheSkipMoveItEightTimesFaster) {
  TimeElapsedEffectCommand held;
  qvtest::SetKeyState(key::LeftShift, true);
  EXPECT_EQ(FramesUntilFinished(held, 200), 7);
  qvtest::SetKeyState(key::LeftShift, false);

  TimeElapsedEffectCommand skipping;
  fieldManager.currentFieldKey = 3350;
  EXPECT_EQ(FramesUntilFinished(skipping, 200), 7);
  fieldManager.currentFieldKey = 3310;

  // The key held for a part of the slide: 45 without, 360 with it.
  TimeElapsedEffectCommand mixed;
  std::vector<int> steps;
  int last = kTimePassingStartX;
  for (int frame = 1; frame <= 6; ++frame) {
    qvtest::SetKeyState(key::LeftShift, (frame == 3 || frame == 4));
    mixed.Update();
    steps.push_back(last - mixed.posX);
    last = mixed.posX;
  }
  EXPECT_EQ(steps, (std::vector<int>{45, 45, 360, 360, 45, 45}));
  // The field's own fast-forward speeds play no part.
  qvtest::SetKeyState(key::LeftShift, false);
  screenFade.multiplier = 8;
  fieldManager.flash.speed = 8;
  TimeElapsedEffectCommand normal;
  normal.Update();
  EXPECT_EQ(normal.posX, 595);
}

TEST_F(TimePassing, AMissingPictureShowsNothingButTakesItsTime) {
  pictures.erase(kTimePassingPicture);
  TimeElapsedEffectCommand elp;
  EXPECT_EQ(FramesUntilFinished(elp, 200, [&](int) { EXPECT_FALSE(pictureLayers.count(kTimePassingLayer)); }), 50);
  EXPECT_FALSE(pictures.count(kTimePassingPicture));  // nothing entered
}

TEST_F(TimePassing, TheChimeFollowsTheSoundSwitch) {
  soundEffectsEnabled = 0;
  headless::ClearSounds();
  TimeElapsedEffectCommand elp;
  elp.Update();
  EXPECT_EQ(IsSoundPlaying(chime), 0);
  // The volume is set all the same.
  ASSERT_EQ(headless::Sounds().size(), 1u);
  EXPECT_EQ(headless::Sounds()[0].kind, headless::SoundRecord::Volume);
  EXPECT_EQ(headless::Sounds()[0].value, 255);

  // Without effect 15 nothing sounds and no volume is set.
  soundEffectsEnabled = 1;
  soundEffects.erase(kTimePassingSound);
  headless::ClearSounds();
  TimeElapsedEffectCommand quiet;
  quiet.Update();
  EXPECT_TRUE(headless::Sounds().empty());
}

TEST_F(TimePassing, ARunAgainEndsAtOnceUntilReset) {
  TimeElapsedEffectCommand elp;
  ASSERT_EQ(FramesUntilFinished(elp, 200), 50);
  headless::ClearSounds();
  EXPECT_TRUE(elp.Update());  // goes on from its last x: erased and finished
  EXPECT_TRUE(headless::Sounds().empty());
  elp.Reset();
  EXPECT_EQ(elp.posX, 640);
  EXPECT_FALSE(elp.Update());
  EXPECT_TRUE(Shown());
}

}  // namespace
