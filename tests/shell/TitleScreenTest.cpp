// The title screen: its fades, music and menu, and what each choice does.
#include <gtest/gtest.h>

#include "field/FieldManager.h"
#include "framework/Fonts.h"
#include "framework/Input.h"
#include "framework/Music.h"
#include "framework/ProgramState.h"
#include "framework/ScreenFade.h"
#include "framework/StateBase.h"
#include "framework/UiSounds.h"
#include "platform/Headless.h"
#include "shell/TitleState.h"
#include "support/ScreenWorld.h"

using namespace qvtest;

namespace {

// SetUp loads the title music into slot 0 of systemBgm before making the state, so that OnEnter
// has a handle to start. The world is declared before the state, so it is destroyed after it.
class TitleScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    systemBgm.handles[0] = LoadSoundFile(kTitleMusicPath, 3, -1);
    title = CreateTitleState();
  }
  // T() reaches phase, choice and menu through a cast, which relies on CreateTitleState returning
  // an mStateTitle.
  mStateTitle& T() { return static_cast<mStateTitle&>(*title); }
  ScreenWorld world;
  std::unique_ptr<StateBase> title;
};

TEST_F(TitleScreen, AfterTheLogoTheFadeInEndsInOneStepAndTheMusicStarts) {
  screenFade.brightness = 255;
  title->OnEnter();
  const auto& sounds = headless::Sounds();
  ASSERT_GE(sounds.size(), 2u);
  EXPECT_EQ(sounds[0].kind, headless::SoundRecord::Start);
  EXPECT_EQ(sounds[0].handle, systemBgm.handles[0]);
  EXPECT_EQ(sounds[0].value, PlayLooped);
  EXPECT_TRUE(sounds[0].fromStart);
  EXPECT_EQ(systemBgm.current, 0);
  EXPECT_EQ(systemBgm.volume, 255);
  // At full brightness the fade-in is over on the first frame: phase moves from 0 to 1 at once.
  EXPECT_EQ(RunFrame(*title), 2000);
  EXPECT_EQ(T().phase, 1);
}

TEST_F(TitleScreen, FromBlackTheFadeInTakesThirtyTwoFramesAndIgnoresReturn) {
  screenFade.brightness = 0;
  title->OnEnter();
  for (int frame = 1; frame <= 31; ++frame) {
    Press({key::Return});  // pressed during the fade: nothing happens
    RunFrame(*title);
    ReleaseKeys();
    ASSERT_EQ(T().phase, 0) << frame;
  }
  // The fade-in rises 8 a frame from 0: after 31 frames it is at 248, and the 32nd frame caps it
  // at 255, not 256.
  EXPECT_EQ(screenFade.brightness, 248);
  RunFrame(*title);
  EXPECT_EQ(T().phase, 1);
  EXPECT_EQ(screenFade.brightness, 255);
  EXPECT_EQ(T().choice, -1);
  // A press and release during the fade arms the latch: the first press now chooses.
  qvtest::SetKeyState(key::Return, true);
  RunFrame(*title);
  EXPECT_EQ(T().choice, 0);
}

TEST_F(TitleScreen, MenuMovesWithSoundsAndStartViewingLeadsToTheGame) {
  screenFade.brightness = 255;
  title->OnEnter();
  RunFrame(*title);
  fieldManager.scenarioId = 9;
  fieldManager.costumeId = 2;
  fieldManager.photoCostumeId = 1;
  fieldManager.startSection = 4;
  headless::ClearSounds();
  Press({key::Down});
  RunFrame(*title);
  EXPECT_EQ(T().menu->cursor, 1);
  Press({key::Up});
  RunFrame(*title);
  EXPECT_EQ(T().menu->cursor, 0);
  Press({key::Return});
  EXPECT_EQ(RunFrame(*title), 2000);
  EXPECT_EQ(T().phase, 2);
  EXPECT_EQ(StartedSounds(), (std::vector<int>{buttonCursorSound, buttonCursorSound, buttonEnterSound}));
  // Fade-out and music fade of 8 a frame: 32 frames, ending together.
  int answered = 0;
  // The fade-out from 255 at 8 a frame takes 32 frames, and the music's fade ends on the same
  // frame. On leaving, the state answers 3000 and the scenario, costume and section fields are
  // back to 0.
  EXPECT_EQ(RunUntilLeaves(*title, 2000, 100, &answered), 32);
  EXPECT_EQ(answered, 3000);
  EXPECT_EQ(screenFade.brightness, 0);
  EXPECT_EQ(systemBgm.current, -1);
  EXPECT_EQ(systemBgm.volume, 0);
  EXPECT_EQ(fieldManager.scenarioId, 0);
  EXPECT_EQ(fieldManager.costumeId, 0);
  EXPECT_EQ(fieldManager.photoCostumeId, 0);
  EXPECT_EQ(fieldManager.startSection, 0);
  EXPECT_EQ(quitRequested, 0);
}

TEST_F(TitleScreen, QuitSetsTheFlagAfterTheFadeOut) {
  screenFade.brightness = 255;
  title->OnEnter();
  RunFrame(*title);
  Press({key::Down});
  RunFrame(*title);
  Press({key::Return});
  RunFrame(*title);
  ReleaseKeys();
  // The quit flag follows the fade: it stays 0 for 31 frames and is set on the 32nd.
  for (int frame = 1; frame < 32; ++frame) {
    ASSERT_EQ(RunFrame(*title), 2000);
    ASSERT_EQ(quitRequested, 0) << frame;
  }
  EXPECT_EQ(RunFrame(*title), 2000);
  EXPECT_EQ(quitRequested, 1);
}

TEST_F(TitleScreen, ReturnHeldFromTheLogoDoesNotChooseUntilPressedAgain) {
  screenFade.brightness = 255;
  // This key is held before OnEnter, so 40 frames pass without a choice; it chooses only after a
  // release and a new press.
  qvtest::SetKeyState(key::Return, true);  // held since start-up: its latch was never set
  title->OnEnter();
  for (int frame = 0; frame < 40; ++frame) RunFrame(*title);
  EXPECT_EQ(T().choice, -1);
  qvtest::SetKeyState(key::Return, false);
  RunFrame(*title);
  qvtest::SetKeyState(key::Return, true);
  RunFrame(*title);
  EXPECT_EQ(T().choice, 0);
}

TEST_F(TitleScreen, DrawsThePictureMenuAndVersions) {
  screenFade.brightness = 255;
  title->OnEnter();
  headless::ClearDraws();
  RunFrame(*title);
  auto picture = DrawsOf(T().titleImage);
  ASSERT_EQ(picture.size(), 1u);
  EXPECT_EQ(picture[0].x, 0);
  EXPECT_FALSE(picture[0].transparent);
  auto cursor = DrawsOf(T().menu->cursorImage);
  ASSERT_EQ(cursor.size(), 1u);
  EXPECT_EQ(cursor[0].x, 420);
  EXPECT_EQ(cursor[0].y, 360);
  struct Text {
    const char* text;
    int x, y;
  };
  for (const Text& t : {Text{"Game Version   ", 210, 120}, Text{"Library Version", 210, 140}}) {
    const auto* d = TextDraw(t.text);
    ASSERT_NE(d, nullptr) << t.text;
    EXPECT_EQ(d->x, t.x);
    EXPECT_EQ(d->y, t.y);
    EXPECT_EQ(d->handle, fontHandles[kFont14]);
  }
  int versions = 0;
  for (const auto& d : headless::Draws())
    if (d.kind == headless::DrawRecord::Text && d.text == "1.0.0") {
      EXPECT_EQ(d.x, 350);
      EXPECT_TRUE(d.y == 120 || d.y == 140);
      ++versions;
    }
  EXPECT_EQ(versions, 2);
  EXPECT_NE(TextDraw("閲覧開始"), nullptr);
  EXPECT_NE(TextDraw("終了"), nullptr);
}

TEST_F(TitleScreen, ReenteringRestartsTheMusicFromItsBeginning) {
  screenFade.brightness = 255;
  title->OnEnter();
  headless::ClearSounds();
  title->OnEnter();
  const auto& sounds = headless::Sounds();
  ASSERT_GE(sounds.size(), 2u);
  // Entering again halts the playing music first, then starts it again from the beginning.
  EXPECT_EQ(sounds[0].kind, headless::SoundRecord::Halt);
  EXPECT_EQ(sounds[1].kind, headless::SoundRecord::Start);
  EXPECT_TRUE(sounds[1].fromStart);
}

}  // namespace
