// The field's flow, frame by frame: entering the field, the skip to a start
// section with its speeds and automatic choices, fast-forward with Left Shift,
// and the end of a viewing requested by a script.
#include <gtest/gtest.h>

#include "field/FieldManager.h"
#include "field/FieldMap.h"
#include "framework/Input.h"
#include "framework/Music.h"
#include "framework/ProgramState.h"
#include "framework/SaveData.h"
#include "framework/ScreenFade.h"
#include "framework/SectionRecord.h"
#include "framework/StateBase.h"
#include "framework/UiSounds.h"
#include "platform/Headless.h"
#include "platform/Platform.h"
#include "script/Blocks.h"
#include "script/Condition.h"
#include "script/PictureLayers.h"
#include "support/FieldFlowWorld.h"

using qvtest::FieldWorld;

namespace {

// Every speed consumer at once, for comparing with one expectation.
struct Speeds {
  int objects, gauge, gaugeAnimation, fade, flash, wait, music, slide, effects, charaFF, systemFF;
  bool operator==(const Speeds&) const = default;
};
void PrintTo(const Speeds& s, std::ostream* os) {
  *os << "{objects " << s.objects << ", gauge " << s.gauge << "/" << s.gaugeAnimation << ", fade " << s.fade
      << ", flash " << s.flash << ", wait " << s.wait << ", music " << s.music << ", slide " << s.slide << ", effects "
      << s.effects << ", ff " << s.charaFF << "/" << s.systemFF << "}";
}
Speeds CurrentSpeeds() {
  const StateFieldManager& m = fieldManager;
  return {m.objects.at(0).speedDivisor,
          m.statusWindow->gaugeManager->pulseSpeed,
          m.statusWindow->gaugeManager->animationStep,
          screenFade.multiplier,
          m.flash.speed,
          waitState.speed,
          scenarioBgm.multiplier,
          m.charaMessageWindow->slideMultiplier,
          soundEffectsEnabled,
          m.charaMessageWindow->fastForward,
          m.systemMessageWindow->fastForward};
}
constexpr Speeds kNormal{1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0};
constexpr Speeds kFastForward{8, 8, 8, 8, 8, 8, 8, 128, 0, 1, 1};
constexpr Speeds kSkipping{16, 16, 16, 255, 255, 255, 255, 255, 0, 1, 1};

}  // namespace

TEST(FieldEntry, StartsTheSubStateNamedByTheEntryKeyThenReadsTheScenario) {
  for (int key : {statekey::FieldLoad, statekey::FieldFree}) {
    SCOPED_TRACE(key);
    FieldWorld w;
    scriptVariables[5] = 9;
    fieldManager.costumeId = 2;
    w.Enter(key);
    EXPECT_EQ(w.Current(), w.SubState(key));
    EXPECT_EQ(fieldManager.currentFieldKey, key);
    EXPECT_EQ(fieldManager.frameHooks.size(), key == statekey::FieldLoad ? 2u : 3u);
    EXPECT_EQ(scriptVariables[5], 0);
    EXPECT_EQ(episodeCostumeId, 2);
    ASSERT_EQ(fieldManager.objects.count(0), 1u);
    EXPECT_EQ(fieldManager.objects.at(0).sequences.size(), 2u);
    EXPECT_NE(headless::PathOf(fieldManager.objects.at(0).chipSetImages.at(0)[1]), "");
    EXPECT_EQ(fieldMaps.count(0), 1u);
    ASSERT_NE(fieldManager.statusWindow, nullptr);
    EXPECT_TRUE(fieldManager.statusWindow->gaugeManager->IsUrineKind());
    EXPECT_EQ(fieldManager.statusWindow->gaugeManager->volumeImages.size(), 3u);
    EXPECT_EQ(fieldManager.currentMapId, 4);  // the first object update sets it
  }
}

TEST(FieldEntry, AnsweringItsOwnSubStateStaysAndOtherKeysTravelUp) {
  FieldWorld w;
  w.Enter(statekey::FieldFree);
  EXPECT_EQ(w.Frame(), statekey::Field);
  EXPECT_EQ(fieldManager.currentMapId, 0);  // the main object's map
  scriptVariables[9] = 1;                   // the script that ends the viewing
  EXPECT_EQ(w.Frame(), statekey::SelectSituation);
  EXPECT_EQ(w.Current(), w.SubState(statekey::FieldFree));  // kept until the next entry
}

TEST(FieldSkip, PlaysToTheStartSectionAtSkipSpeedsAnsweringTheChoice) {
  FieldWorld w;
  fieldManager.startSection = 2;  // needs the second answer
  w.Enter(statekey::FieldLoad);

  // Frame 1: the runner shows the choice; the skip speeds come from the hook
  // at the end of the frame.
  EXPECT_EQ(w.Frame(), statekey::Field);
  ASSERT_NE(fieldManager.selectWindow, nullptr);
  EXPECT_TRUE(fieldManager.selectWindow->visible);
  EXPECT_EQ(fieldManager.selectWindow->decided, 0);
  EXPECT_EQ(CurrentSpeeds(), kSkipping);
  EXPECT_EQ(fieldManager.charaMessageWindow->window->charsShown, 32767);

  // Frame 2: answered before the runner runs, and taken by the choice command
  // in the same frame.
  EXPECT_EQ(w.Frame(), statekey::Field);
  EXPECT_EQ(fieldManager.selectWindow->cursor, 1);
  EXPECT_EQ(fieldManager.selectWindow->visible, 0);
  EXPECT_EQ(fieldManager.decisionIndex, 1);

  // The rest plays at skip speed: the wait of 600 frames counts 255 a frame.
  int frames = 2;
  while (w.Current() == w.SubState(statekey::FieldLoad) && frames < 30) {
    EXPECT_EQ(CurrentSpeeds(), kSkipping);
    EXPECT_EQ(w.Frame(), statekey::Field);  // the composite switches to free roaming itself
    ++frames;
  }
  EXPECT_LT(frames, 12);
  EXPECT_EQ(w.Current(), w.SubState(statekey::FieldFree));
  EXPECT_EQ(scriptVariables[1], 2);
  EXPECT_EQ(fieldManager.reachedSections, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(fieldManager.lastMarker, -1);
  EXPECT_FALSE(fieldManager.markerReached);
  EXPECT_EQ(fieldEntryKey, statekey::FieldFree);
  EXPECT_EQ(fieldManager.currentFieldKey, statekey::FieldFree);
  EXPECT_EQ(fieldManager.frameHooks.size(), 3u);
  EXPECT_EQ(CurrentSpeeds(), kNormal);
  EXPECT_EQ(fieldManager.charaMessageWindow->window->charsShown, 32767);
}

TEST(FieldSkip, EndsInTheFrameInWhichTheStartSectionsMarkerRuns) {
  FieldWorld w;
  fieldManager.startSection = 1;
  w.Enter(statekey::FieldLoad);
  for (int frame = 1; frame < 20; ++frame) {
    SCOPED_TRACE(frame);
    ASSERT_EQ(w.Current(), w.SubState(statekey::FieldLoad));
    const bool marked = !fieldManager.reachedSections.empty() && fieldManager.reachedSections.back() == 1;
    ASSERT_FALSE(marked);
    w.Frame();
    if (!fieldManager.reachedSections.empty() && fieldManager.reachedSections.back() == 1) break;
    if (fieldManager.reachedSections.size() == 1) {
      EXPECT_EQ(fieldManager.lastMarker, 0);  // other markers only record
    }
  }
  EXPECT_EQ(w.Current(), w.SubState(statekey::FieldFree));
  EXPECT_EQ(scriptVariables[1], 1);  // section 1 does not depend on the choice: the cursor's answer
  // Free roaming goes on from there: the wait runs at speed 1 now.
  for (int i = 0; i < 100; ++i) w.Frame();
  EXPECT_EQ(scriptVariables[2], 0);
}

TEST(FieldSkip, TakesTheAnswerThatTheStartSectionRequires) {
  const struct {
    int startSection;
    std::vector<int> requirement;
    int expected;  // var1: 1 for the first option, 2 for the second
  } cases[] = {{3, {0}, 1}, {2, {1}, 2}, {2, {-1}, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.startSection);
    FieldWorld w;
    sectionNodes[c.startSection].requirements = c.requirement;
    fieldManager.startSection = c.startSection;
    w.Enter(statekey::FieldLoad);
    for (int i = 0; i < 5; ++i) w.Frame();
    EXPECT_EQ(scriptVariables[1], c.expected);
  }
}

TEST(FieldSkip, AChoiceTheGraphHasNoAnswerForEndsTheSkipAndWaitsForTheUser) {
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    FieldWorld w;
    fieldManager.startSection = 2;
    if (variant == 0) sectionNodes[2].requirements.clear();  // no entry for this choice
    if (variant == 1) sectionNodes.erase(2);                 // no node for the section
    if (variant == 2) sectionNodes[2].requirements = {5};    // names no option of the choice
    w.Enter(statekey::FieldLoad);
    w.Frame();
    EXPECT_EQ(w.Frame(), statekey::Field);
    EXPECT_EQ(w.Current(), w.SubState(statekey::FieldFree));
    ASSERT_NE(fieldManager.selectWindow, nullptr);
    EXPECT_TRUE(fieldManager.selectWindow->visible);  // still open: the user answers
    EXPECT_EQ(CurrentSpeeds(), kNormal);
    w.Frame({key::Down});
    w.Frame({key::Return});
    for (int i = 0; i < 3; ++i) w.Frame();
    EXPECT_EQ(scriptVariables[1], 2);
    EXPECT_EQ(fieldManager.lastMarker, 1);
  }
}

TEST(FieldSkip, ASkipThatCannotArriveEndsWhenNothingIsLeftToRun) {
  FieldWorld w;
  fieldManager.startSection = 31;  // no marker of the scenario has this id
  sectionNodes[31].requirements = {0};
  w.Enter(statekey::FieldLoad);
  int frames = 0;
  while (w.Current() == w.SubState(statekey::FieldLoad) && frames < 100) {
    w.Frame();
    ++frames;
  }
  EXPECT_LT(frames, 12);
  EXPECT_EQ(w.Current(), w.SubState(statekey::FieldFree));
  EXPECT_EQ(fieldManager.reachedSections, (std::vector<int>{0, 1, 2}));  // the story ran to its end
  EXPECT_EQ(scriptVariables[2], 1);
  EXPECT_EQ(CurrentSpeeds(), kNormal);
  EXPECT_EQ(fieldEntryKey, statekey::FieldFree);
}

TEST(FieldSkip, AnEpisodeWithoutScriptsEndsItsSkipInTheFirstFrame) {
  FieldWorld w;
  w.world.WriteText(std::string(qvtest::kScenario) + "/SequenceFile/SequenceFileList.txt", {"// none"});
  fieldManager.startSection = 1;
  w.Enter(statekey::FieldLoad);
  EXPECT_TRUE(fieldManager.objects.empty());
  w.Frame();
  EXPECT_EQ(w.Current(), w.SubState(statekey::FieldFree));
}

// Stories whose start section's marker never runs. Each is played with and
// without a parallel script that changes a counter every frame, so the skip
// always sees something moving; it must still give up within its frame limit
// and leave the reader in free roaming, where Escape opens the pause menu.
namespace {

// A parallel script that changes a counter every frame, so that the skip
// always sees the story moving.
void AddTicker(FieldWorld& w) {
  w.AddSequence("Ticker.txt", {"[DataType]", "SeqData", "[SeqName]", "ticker", "[Attribute]", "parallel",
                               "[ActivateCondition]", "var9==0", "[Processing]", "<var>,var3+=1"});
}

}  // namespace

TEST(FieldSkip, ASkipThatCannotArriveGivesUpWithinItsLimitAndLeavesTheReaderAWay) {
  auto without = [](std::vector<std::string> lines, const std::string& drop) {
    lines.erase(std::find(lines.begin(), lines.end(), drop));
    return lines;
  };
  const std::vector<std::string> head = {
      "[DataType]",          "SeqData", "[SeqName]",    "story",        "[Attribute]", "serial",
      "[ActivateCondition]", "var0==0", "[Processing]", "<var>,var0=1", "<mark>,0"};
  auto with = [&head](std::initializer_list<std::string> tail) {
    std::vector<std::string> lines = head;
    lines.insert(lines.end(), tail);
    return lines;
  };
  const struct {
    const char* name;
    std::vector<std::string> story;
  } cases[] = {
      {"MissingMark", without(qvtest::StoryScript(), "<mark>,2")},
      {"UnclosedChoice",
       with({"<sel>,待つ,歩く", "<case>", "<var>,var1=1", "<case>", "<var>,var1=2", "<mark>,1", "<mark>,2"})},
      {"UnclosedIf", with({"<if>,var5==1", "<mark>,2", "<var>,var2=1"})},
      {"Garbage", {"\x01\x7f<<<>>>", "[Processing", "<mark", "mark>,2", "]]]][[[", ",,,,,", "<wt>,,,", "\xff\xfe"}},
      {"LongestWait", with({"<wt>,2147483647", "<mark>,2"})},
  };
  for (const auto& c : cases) {
    for (bool ticker : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (ticker ? " with a ticker" : ""));
      FieldWorld w;
      w.world.WriteText(std::string(qvtest::kScenario) + "/SequenceFile/Story.txt", c.story);
      if (ticker) AddTicker(w);
      fieldManager.startSection = 2;
      w.Enter(statekey::FieldLoad);
      int frames = 0;
      while (w.Current() == w.SubState(statekey::FieldLoad) && frames < 3 * kSkipFrameLimit) {
        EXPECT_EQ(w.Frame(), statekey::Field);
        ++frames;
      }
      EXPECT_LE(frames, kSkipFrameLimit);
      if (w.Current() != w.SubState(statekey::FieldFree)) {
        ADD_FAILURE() << "still skipping after " << frames << " frames";
        continue;
      }
      EXPECT_EQ(CurrentSpeeds(), kNormal);
      EXPECT_EQ(fieldEntryKey, statekey::FieldFree);
      if (ticker) {
        EXPECT_GT(scriptVariables[3], 0);
      }
      EXPECT_EQ(w.Frame({key::Escape}), statekey::Field);
      EXPECT_EQ(w.Current(), w.SubState(statekey::FieldPause));
    }
  }
}

TEST(FieldSkip, ASkipBegunAgainGetsAFreshLimit) {
  FieldWorld w;
  AddTicker(w);
  fieldManager.startSection = 31;
  sectionNodes[31].requirements = {0};
  w.Enter(statekey::FieldLoad);
  for (int i = 0; i < kSkipFrameLimit - 10; ++i) w.Frame();
  ASSERT_EQ(w.Current(), w.SubState(statekey::FieldLoad));
  // Entering the skip state again, as the pause menu's skip does, starts the
  // count anew.
  fieldEntryKey = statekey::FieldLoad;
  w.SubState(statekey::FieldLoad)->OnEnter();
  for (int i = 0; i < 20; ++i) w.Frame();
  EXPECT_EQ(w.Current(), w.SubState(statekey::FieldLoad));
}

TEST(FieldEnd, TheStorysEndDuringASkipEndsTheViewing) {
  FieldWorld w;
  // The story ends itself before the start section's marker.
  std::vector<std::string> story = qvtest::StoryScript();
  story.insert(std::find(story.begin(), story.end(), "<wt>,600"), "<var>,var9=1");
  w.world.WriteText(std::string(qvtest::kScenario) + "/SequenceFile/Story.txt", story);
  fieldManager.startSection = 2;
  w.Enter(statekey::FieldLoad);
  pictures[4] = std::make_shared<PictureManage>();
  int answered = 0;
  const int frames = w.RunUntilLeaves(100, &answered);
  EXPECT_EQ(answered, statekey::SelectSituation);
  EXPECT_LT(frames, 20);
  EXPECT_TRUE(pictures.empty());
  EXPECT_EQ(screenFade.brightness, 0);
  std::vector<int> saved;
  ASSERT_TRUE(LoadSaveData(saved, saveDataPath));
  EXPECT_EQ(saved[4 * 2], (1 << 0) | (1 << 1));  // the sections the skip passed are kept
  EXPECT_EQ(scriptVariables[2], 0);              // section 2 never came
  // The skip's speeds do not outlive the viewing.
  EXPECT_EQ(waitState.speed, 1);
  EXPECT_EQ(soundEffectsEnabled, 1);
}

TEST(FieldSkip, LoadingAnimationShowsEachCellTwentyOneFramesOverTheVeil) {
  FieldWorld w;
  // A script that keeps counting, so the skip to a section that never comes
  // goes on.
  AddTicker(w);
  fieldManager.startSection = 31;
  sectionNodes[31].requirements = {0};
  w.Enter(statekey::FieldLoad);
  auto* load = static_cast<fStateLoad*>(w.SubState(statekey::FieldLoad));
  ASSERT_EQ(load->loadingStrip->frames.size(), 4u);
  int fw = 0, fh = 0;
  GetImageSize(load->loadingStrip->frames[0], &fw, &fh);
  EXPECT_EQ(fw, 200);
  EXPECT_EQ(fh, 40);
  std::vector<int> cells;
  for (int i = 0; i < 90; ++i) {
    headless::ClearDraws();
    w.Frame();
    cells.push_back(load->loadingStrip->frameIndex);
  }
  for (int i = 0; i < 90; ++i) EXPECT_EQ(cells[i], ((i + 1) / 21) % 4) << i;

  // The veil at opacity 122, then the cell at (20, 20), both last in the frame.
  const auto& draws = headless::Draws();
  ASSERT_GE(draws.size(), 2u);
  const auto& veil = draws[draws.size() - 2];
  EXPECT_EQ(veil.handle, load->veilImage);
  EXPECT_EQ(veil.blendMode, BlendAlpha);
  EXPECT_EQ(veil.blendOpacity, 122);
  const auto& cell = draws.back();
  EXPECT_EQ(cell.handle, load->loadingStrip->frames[static_cast<std::size_t>(cells.back())]);
  EXPECT_EQ(cell.x, 20);
  EXPECT_EQ(cell.y, 20);
  EXPECT_EQ(cell.blendMode, BlendNone);
  EXPECT_EQ(headless::PathOf(load->veilImage), "Data/SystemFiles/BlackWindow.png");
  EXPECT_NE(load->veilImage, fieldManager.dimSheetImage);
}

TEST(FastForward, LeftShiftSpeedsEverythingUpFromTheNextFrameAndBackWhenReleased) {
  FieldWorld w;
  w.Enter(statekey::FieldFree);
  w.Frame();
  fieldManager.statusWindow->gaugeManager->EnqueueGaugeAnimation({1, 5, 3});
  PlaySoundEffect(1);
  const SoundHandle bell = soundEffects.at(1);
  ASSERT_EQ(IsSoundPlaying(bell), 1);
  fieldManager.charaMessageWindow->window->charsShown = 3;

  w.Frame({}, true);  // Left Shift held: applied by the last hook of this frame
  EXPECT_EQ(CurrentSpeeds(), kFastForward);
  EXPECT_EQ(fieldManager.statusWindow->gaugeManager->animationQueue.front().step, 8);
  EXPECT_EQ(IsSoundPlaying(bell), 0);
  EXPECT_EQ(fieldManager.charaMessageWindow->window->charsShown, 32767);
  EXPECT_TRUE(fieldManager.fastForwardApplied);

  fieldManager.charaMessageWindow->window->charsShown = 3;
  w.Frame({}, true);  // still held: nothing changes again
  EXPECT_EQ(fieldManager.charaMessageWindow->window->charsShown, 3);
  PlaySoundEffect(1);
  EXPECT_EQ(IsSoundPlaying(bell), 0);  // effects are off

  w.Frame();  // released
  EXPECT_EQ(CurrentSpeeds(), kNormal);
  EXPECT_EQ(fieldManager.statusWindow->gaugeManager->animationQueue.front().step, 1);
  EXPECT_EQ(fieldManager.charaMessageWindow->window->charsShown, 32767);
  EXPECT_EQ(IsSoundPlaying(bell), 0);  // a halted effect is not resumed
  EXPECT_FALSE(fieldManager.fastForwardApplied);
}

// The end of a skip sets every speed to 1 and leaves fastForwardApplied as
// it was before the skip; the held key is compared with that.
TEST(FastForward, AfterASkipAHeldShiftActsOnlyIfFastForwardWasOffBefore) {
  {
    SCOPED_TRACE("a skip from the episode start: fast-forward was off");
    FieldWorld w;
    fieldManager.startSection = 1;
    w.Enter(statekey::FieldLoad);
    for (int i = 0; i < 20 && w.Current() == w.SubState(statekey::FieldLoad); ++i) w.Frame({}, true);
    ASSERT_EQ(w.Current(), w.SubState(statekey::FieldFree));
    EXPECT_EQ(CurrentSpeeds(), kNormal);
    w.Frame({}, true);  // the held key takes effect in the next frame
    EXPECT_EQ(CurrentSpeeds(), kFastForward);
  }
  {
    SCOPED_TRACE("a skip begun while fast-forward was applied");
    FieldWorld w;
    fieldManager.startSection = 1;
    w.Enter(statekey::FieldLoad);
    fieldManager.fastForward = fieldManager.fastForwardApplied = true;
    for (int i = 0; i < 20 && w.Current() == w.SubState(statekey::FieldLoad); ++i) w.Frame({}, true);
    ASSERT_EQ(w.Current(), w.SubState(statekey::FieldFree));
    EXPECT_EQ(CurrentSpeeds(), kNormal);
    for (int i = 0; i < 5; ++i) {
      w.Frame({}, true);  // still held: the speeds stay at 1
      EXPECT_EQ(CurrentSpeeds(), kNormal) << i;
    }
    w.Frame();  // released
    EXPECT_EQ(CurrentSpeeds(), kNormal);
    EXPECT_FALSE(fieldManager.fastForwardApplied);
    w.Frame({}, true);  // pressed again
    EXPECT_EQ(CurrentSpeeds(), kFastForward);
  }
}

TEST(FastForward, TheGaugeTicksAtTheSpeedAndStandsStillWhileAChoiceIsShown) {
  FieldWorld w;
  w.Enter(statekey::FieldFree);
  HaisetsuyokuStatusManager& gauge = *fieldManager.statusWindow->gaugeManager;
  w.Frame();  // the story opens its choice in this frame: the pulse stops
  ASSERT_NE(fieldManager.selectWindow, nullptr);
  EXPECT_FALSE(gauge.active);
  const int before = gauge.pulseCounter;
  w.Frame();
  EXPECT_EQ(gauge.pulseCounter, before);
  w.Frame({key::Return});  // decided: the pulse runs again
  EXPECT_TRUE(gauge.active);
  const int running = gauge.pulseCounter;
  w.Frame({}, true);  // the count grows by the speed of the frame before
  EXPECT_EQ(gauge.pulseCounter, running + 1);
  w.Frame({}, true);
  EXPECT_EQ(gauge.pulseCounter, running + 1 + 8);
}

TEST(FieldEnd, ATitleRequestEndsTheViewingInTheSameFrame) {
  FieldWorld w;
  w.Enter(statekey::FieldFree);
  w.Frame();
  w.Frame({key::Return});                 // the choice: first answer
  for (int i = 0; i < 3; ++i) w.Frame();  // on to "<mark>,1" and the wait
  ASSERT_EQ(fieldManager.reachedSections, (std::vector<int>{0, 1}));
  fieldManager.unlockedPhotos = {35};
  scenarioBgm.current = -1;
  pictures[4] = std::make_shared<PictureManage>();
  const ImageHandle gaugePicture = fieldManager.statusWindow->gaugeManager->volumeImages.at(40);
  scriptVariables[9] = 1;

  EXPECT_EQ(w.Frame(), statekey::SelectSituation);
  EXPECT_TRUE(pictures.empty());
  EXPECT_EQ(headless::PathOf(gaugePicture), "");
  EXPECT_EQ(screenFade.brightness, 0);
  std::vector<int> saved;
  ASSERT_TRUE(LoadSaveData(saved, saveDataPath));
  EXPECT_EQ(saved[4 * 2], (1 << 0) | (1 << 1));  // sections 0 and 1 reached
  EXPECT_EQ(saved[4 * 2 + 2], 1 << 3);           // photo 35 -> bit 3
}

TEST(FieldEnd, EscapeInTheSameFramePausesFirstAndTheEndFollowsTheResume) {
  FieldWorld w;
  w.Enter(statekey::FieldFree);
  w.Frame();
  scriptVariables[9] = 1;
  EXPECT_EQ(w.Frame({key::Escape}), statekey::Field);
  EXPECT_EQ(w.Current(), w.SubState(statekey::FieldPause));
  EXPECT_TRUE(fieldManager.returnRequested);
  EXPECT_EQ(w.Frame({key::Escape}), statekey::Field);  // resumes
  EXPECT_EQ(w.Current(), w.SubState(statekey::FieldFree));
  EXPECT_EQ(w.Frame(), statekey::SelectSituation);
}

TEST(FreeRoaming, ArrowsWalkTheMainObjectUnlessASerialSequenceRuns) {
  FieldWorld w;
  w.Enter(statekey::FieldFree);
  scriptVariables[0] = 1;  // the story does not start
  w.Frame();
  fieldManager.serialSequenceRunning = true;  // as while a serial script runs
  qvtest::ReleaseKeys();
  qvtest::SetKeyState(key::Left, true);
  qvtest::RunFrame(w.field);
  EXPECT_FALSE(fieldManager.objects.at(0).moving);
  fieldManager.serialSequenceRunning = false;
  qvtest::SetKeyState(key::Down, true);  // Up, Down, Left, Right in that priority
  qvtest::RunFrame(w.field);
  EXPECT_TRUE(fieldManager.objects.at(0).moving);
  EXPECT_EQ(fieldManager.objects.at(0).moveDirection, kDirectionDown);
}
