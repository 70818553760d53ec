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
// always sees something moving; it must still give up once the story has made
// no progress for its window, and leave the reader in free roaming, where
// Escape opens the pause menu.
namespace {

// A parallel script that changes a counter every frame, so that the skip
// always sees the story moving.
void AddTicker(FieldWorld& w) {
  w.AddSequence("Ticker.txt", {"[DataType]", "SeqData", "[SeqName]", "ticker", "[Attribute]", "parallel",
                               "[ActivateCondition]", "var9==0", "[Processing]", "<var>,var3+=1"});
}

// The head of a serial story that starts at once and marks section 0.
std::vector<std::string> StoryHead() {
  return {"[DataType]",          "SeqData", "[SeqName]",    "story",        "[Attribute]", "serial",
          "[ActivateCondition]", "var0==0", "[Processing]", "<var>,var0=1", "<mark>,0"};
}
std::vector<std::string> StoryWith(std::initializer_list<std::string> tail) {
  std::vector<std::string> lines = StoryHead();
  lines.insert(lines.end(), tail);
  return lines;
}

// Frames until the field leaves the skip state (or `limit`).
int SkipFrames(FieldWorld& w, int limit) {
  int frames = 0;
  while (w.Current() == w.SubState(statekey::FieldLoad) && frames < limit) {
    EXPECT_EQ(w.Frame(), statekey::Field);
    ++frames;
  }
  return frames;
}

bool Reached(int section) {
  const std::vector<int>& reached = fieldManager.reachedSections;
  return std::find(reached.begin(), reached.end(), section) != reached.end();
}

}  // namespace

TEST(FieldSkip, ASkipThatCannotArriveGivesUpWithinItsLimitAndLeavesTheReaderAWay) {
  auto without = [](std::vector<std::string> lines, const std::string& drop) {
    lines.erase(std::find(lines.begin(), lines.end(), drop));
    return lines;
  };
  const struct {
    const char* name;
    std::vector<std::string> story;
    int progressFrames;  // how long the story itself makes progress before it stalls
  } cases[] = {
      {"MissingMark", without(qvtest::StoryScript(), "<mark>,2"), 20},
      {"UnclosedChoice",
       StoryWith({"<sel>,待つ,歩く", "<case>", "<var>,var1=1", "<case>", "<var>,var1=2", "<mark>,1", "<mark>,2"}), 20},
      {"UnclosedIf", StoryWith({"<if>,var5==1", "<mark>,2", "<var>,var2=1"}), 20},
      {"Garbage", {"\x01\x7f<<<>>>", "[Processing", "<mark", "mark>,2", "]]]][[[", ",,,,,", "<wt>,,,", "\xff\xfe"}, 20},
      {"LongestWait", StoryWith({"<wt>,2147483647", "<mark>,2"}), 20},
      // A walk that never ends: every cell of the grid it crosses is new, but
      // past the grid's edge nothing is.
      {"EndlessWalk", StoryWith({"<mv>,0,DOWN,2147483647", "<wt>,cmd", "<mark>,2"}), kCollisionGridSize + 20},
  };
  for (const auto& c : cases) {
    for (bool ticker : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (ticker ? " with a ticker" : ""));
      FieldWorld w;
      w.world.WriteText(std::string(qvtest::kScenario) + "/SequenceFile/Story.txt", c.story);
      if (ticker) AddTicker(w);
      fieldManager.startSection = 2;
      w.Enter(statekey::FieldLoad);
      const int frames = SkipFrames(w, 3 * (c.progressFrames + kSkipStallLimit));
      EXPECT_LE(frames, c.progressFrames + kSkipStallLimit);
      if (w.Current() != w.SubState(statekey::FieldFree)) {
        ADD_FAILURE() << "still skipping after " << frames << " frames";
        continue;
      }
      EXPECT_FALSE(Reached(2));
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

// Stories that take their time without being stuck: a long slow walk, a
// single long wait, a loop that runs for 250 frames. Each plays long
// stretches without reaching a new command; each arrives, with a ticker
// beside it too.
TEST(FieldSkip, StoriesThatTakeTheirTimeArrive) {
  const std::vector<std::string> rounds = {"[DataType]",  "SeqData",      "[SeqName]",           "rounds",
                                           "[Attribute]", "parallel",     "[ActivateCondition]", "var6==1",
                                           "var5<250",    "[Processing]", "<var>,var5+=1",       "<wt>,30"};
  const std::vector<std::string> finish = {
      "[DataType]",          "SeqData",   "[SeqName]", "finish",       "[Attribute]", "serial",
      "[ActivateCondition]", "var5==250", "var2==0",   "[Processing]", "<mark>,2",    "<var>,var2=1"};
  const struct {
    const char* name;
    std::vector<std::string> story;
    // A parallel script counts var5 to 250, one round a frame (its wait, reached
    // again, finishes at once); another marks the section then.
    bool counting;
    int minFrames;  // at least this long at skip speeds
  } cases[] = {
      // 160 frames a cell at normal speed, 10 at skip speed: 60 cells take 600 frames.
      {"SlowLongWalk", StoryWith({"<cgos>,0,160", "<mv>,0,DOWN,60", "<wt>,cmd", "<mark>,2", "<var>,var2=1"}), false,
       600},
      // 75,000 frames of story (over 20 minutes) count 255 a frame.
      {"LongWait", StoryWith({"<wt>,75000", "<mark>,2", "<var>,var2=1"}), false, 290},
      {"CountingLoop", StoryWith({"<var>,var6=1"}), true, 250},
  };
  for (const auto& c : cases) {
    for (bool ticker : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (ticker ? " with a ticker" : ""));
      FieldWorld w;
      w.world.WriteText(std::string(qvtest::kScenario) + "/SequenceFile/Story.txt", c.story);
      if (c.counting) {
        w.AddSequence("Rounds.txt", rounds);
        w.AddSequence("Finish.txt", finish);
      }
      if (ticker) AddTicker(w);
      fieldManager.startSection = 2;
      w.Enter(statekey::FieldLoad);
      const int frames = SkipFrames(w, 5000);
      EXPECT_GE(frames, c.minFrames);
      EXPECT_EQ(w.Current(), w.SubState(statekey::FieldFree));
      EXPECT_TRUE(Reached(2));
      EXPECT_EQ(scriptVariables[2], 1);
    }
  }
}

// A start section after 2,000 lines of story, with walks, choices, pictures
// and waits among them: every line costs the skip a few frames, so the whole
// takes many times the skip's window, and it arrives.
TEST(FieldSkip, AStartSectionAfterTwoThousandLinesOfStoryArrives) {
  FieldWorld w;
  const std::string s = std::string(qvtest::kScenario) + "/";
  w.world.WriteText(s + "Picture/PictureList.txt", {"1,room.png", "2,rain.png"});
  w.world.WritePng(s + "Picture/room.png", 160, 120, 0xFF806040);
  w.world.WritePng(s + "Picture/rain.png", 160, 120, 0x804060A0);

  std::vector<std::string> story = StoryHead();
  std::vector<int> answers;  // what the start section requires of each choice
  int messages = 0;
  for (int i = 0; messages < 2000; ++i) {
    if (i % 40 == 0) {
      // A scene: a picture, a choice, a walk there and back, a wait, narration.
      story.push_back("<pct>,GEN," + std::to_string(1 + i / 40 % 2) + ",1,0,0");
      story.insert(story.end(), {"<sel>,右へ,左へ", "<case>", "<var>,var6+=1", "<case>", "<var>,var7+=1", "<endsel>"});
      answers.push_back(i / 40 % 3 == 0 ? 1 : 0);
      story.insert(story.end(), {"<mv>,0,LEFT,4", "<wt>,cmd", "<mv>,0,RIGHT,4", "<wt>,cmd", "<wt>,600"});
      story.push_back("<sysw>,GEN," + std::to_string(i) + "行目。雨はまだ降っている。");
      story.push_back("<sysw>,DEL");
      messages += 2;
    }
    const char* mode = i % 40 == 0 ? "GEN" : "CONT";
    story.push_back("<exchrw>," + std::string(mode) + "," + std::to_string(i) + "行目の台詞。\\nまだ続く。,0,0");
    ++messages;
    if (i % 40 == 39) {
      story.push_back("<exchrw>,DEL");
      story.push_back("<pct>,DEL,0,1,0,0");
      ++messages;
    }
  }
  story.insert(story.end(), {"<mark>,2", "<var>,var2=1"});
  w.world.WriteText(s + "SequenceFile/Story.txt", story);
  AddTicker(w);
  sectionNodes[2].requirements = answers;
  fieldManager.startSection = 2;
  w.Enter(statekey::FieldLoad);

  const int frames = SkipFrames(w, 100000);
  EXPECT_GT(frames, kSkipStallLimit * 10);  // many times the window: it is the progress that counts
  ASSERT_EQ(w.Current(), w.SubState(statekey::FieldFree)) << "still skipping after " << frames << " frames";
  EXPECT_EQ(fieldManager.reachedSections, (std::vector<int>{0, 2}));
  EXPECT_EQ(scriptVariables[2], 1);
  const int second = static_cast<int>(std::count(answers.begin(), answers.end(), 1));
  EXPECT_EQ(scriptVariables[7], second);
  EXPECT_EQ(scriptVariables[6], static_cast<int>(answers.size()) - second);
  EXPECT_EQ(fieldManager.decisionIndex, static_cast<int>(answers.size()));
  EXPECT_EQ(CurrentSpeeds(), kNormal);
}

TEST(FieldSkip, ASkipBegunAgainGetsAFreshWindow) {
  FieldWorld w;
  AddTicker(w);
  fieldManager.startSection = 31;
  sectionNodes[31].requirements = {0};
  w.Enter(statekey::FieldLoad);
  for (int i = 0; i < kSkipStallLimit - 10; ++i) w.Frame();
  ASSERT_EQ(w.Current(), w.SubState(statekey::FieldLoad));
  // Entering the skip state again, as the pause menu's skip does, starts the
  // count anew: what the story reached before is new to this skip.
  fieldEntryKey = statekey::FieldLoad;
  w.SubState(statekey::FieldLoad)->OnEnter();
  for (int i = 0; i < 20; ++i) w.Frame();
  EXPECT_EQ(w.Current(), w.SubState(statekey::FieldLoad));
  for (int i = 0; i < kSkipStallLimit; ++i) w.Frame();
  EXPECT_EQ(w.Current(), w.SubState(statekey::FieldFree));
}

// A skip that gives up in the dark (the story never ran its fade in) brings
// the screen back, so the reader sees where the story stopped; one that
// arrives leaves the brightness to the story.
TEST(FieldSkip, AGiveUpInTheDarkFadesTheScreenIn) {
  const struct {
    const char* name;
    bool lfLineEnds;  // the story file has LF line ends: none of its lines is read
    int startSection;
    bool arrives;
  } cases[] = {
      {"NoFadeIn", false, 31, false},
      {"LfLineEnds", true, 2, false},
      {"ArrivesWithoutFadeIn", false, 1, true},
  };
  for (const auto& c : cases) {
    for (bool ticker : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (ticker ? " with a ticker" : ""));
      FieldWorld w;
      if (c.lfLineEnds) {
        std::string bytes;
        for (const std::string& line : qvtest::StoryScript()) bytes += line + "\n";
        w.world.WriteBytes(std::string(qvtest::kScenario) + "/SequenceFile/Story.txt", bytes);
      }
      if (ticker) AddTicker(w);
      sectionNodes[31].requirements = {0};
      fieldManager.startSection = c.startSection;
      // The situation screen faded out before the field was entered.
      screenFade.brightness = 0;
      SetBrightness(0, 0, 0);
      w.Enter(statekey::FieldLoad);
      const int frames = SkipFrames(w, 3 * kSkipStallLimit);
      ASSERT_EQ(w.Current(), w.SubState(statekey::FieldFree));
      EXPECT_LE(frames, kSkipStallLimit + 40);
      EXPECT_EQ(Reached(c.startSection), c.arrives);
      if (c.arrives) {
        EXPECT_EQ(screenFade.brightness, 0);  // the story's own fades hold
        continue;
      }
      EXPECT_EQ(screenFade.brightness, 255);
      EXPECT_EQ(screenFade.active, 0);
      EXPECT_EQ(CurrentSpeeds(), kNormal);
      // The field is drawn at full brightness, without the veil.
      headless::ClearDraws();
      w.Frame();
      const auto& draws = headless::Draws();
      ASSERT_FALSE(draws.empty());
      auto* load = static_cast<fStateLoad*>(w.SubState(statekey::FieldLoad));
      const auto dim = std::count_if(draws.begin(), draws.end(), [](const auto& d) { return d.brightness[0] != 255; });
      const auto veils =
          std::count_if(draws.begin(), draws.end(), [&](const auto& d) { return d.handle == load->veilImage; });
      EXPECT_EQ(dim, 0);
      EXPECT_EQ(veils, 0);
      EXPECT_EQ(w.Frame({key::Escape}), statekey::Field);
      EXPECT_EQ(w.Current(), w.SubState(statekey::FieldPause));
    }
  }
}

// The screen comes back within a few frames of the give-up: brighter every
// frame, over the field as the story left it and no longer under the veil.
TEST(FieldSkip, TheGiveUpsFadeTakesAFewFrames) {
  FieldWorld w;
  fieldManager.startSection = 31;
  sectionNodes[31].requirements = {0};
  screenFade.brightness = 0;
  w.Enter(statekey::FieldLoad);
  auto* load = static_cast<fStateLoad*>(w.SubState(statekey::FieldLoad));
  std::vector<int> levels;
  int frames = 0;
  while (w.Current() == w.SubState(statekey::FieldLoad) && frames < 100) {
    headless::ClearDraws();
    w.Frame();
    ++frames;
    bool veiled = false;
    for (const auto& d : headless::Draws()) veiled = veiled || d.handle == load->veilImage;
    if (!veiled) levels.push_back(screenFade.brightness);
  }
  ASSERT_EQ(w.Current(), w.SubState(statekey::FieldFree));
  ASSERT_FALSE(levels.empty());
  EXPECT_LE(levels.size(), static_cast<std::size_t>(255 / kSkipRevealStep + 1));
  EXPECT_TRUE(std::is_sorted(levels.begin(), levels.end()));
  EXPECT_GT(levels.front(), 0);
  EXPECT_EQ(levels.back(), 255);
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
