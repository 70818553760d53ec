// An episode's start (every flag, object and sequence in its starting place,
// a new status panel), its per-frame run of the sequences, and its end: the
// progress record in the save file and the fixed steps of ending a viewing.
#include <gtest/gtest.h>

#include <filesystem>

#include "field/Episode.h"
#include "field/FieldManager.h"
#include "framework/Music.h"
#include "framework/SaveData.h"
#include "framework/ScreenFade.h"
#include "platform/Headless.h"
#include "platform/Platform.h"
#include "script/PictureLayers.h"
#include "script/Sequence.h"
#include "support/FontFiles.h"
#include "support/Keys.h"
#include "support/Scratch.h"
#include "support/ScreenWorld.h"
#include "support/ScriptFixture.h"

using namespace qvtest;

using qvtest::ScreenWorld;

namespace {

// Reads the save file back from disk, so the tests check what was written and not only
// persistentValues; a failed read fails the calling test here.
std::vector<int> SavedValues() {
  std::vector<int> values;
  EXPECT_TRUE(LoadSaveData(values, saveDataPath));
  return values;
}

}  // namespace

// These expectations show scenario n's record at word 4 * n: word 4n for reached sections and word
// 4n + 2 for photos, each id taken modulo 32 as a bit. The same layout shows for scenario 0 and
// scenario 1 in the tests below.
TEST(UnlockAndSave, SetsTheBitsOfTheEpisodeAndWritesTheWholeTable) {
  ScreenWorld w;
  fieldManager.scenarioId = 3;
  persistentValues[12] = 1 << 7;                 // reached before: kept
  persistentValues[9] = 55;                      // another scenario: kept
  // Duplicates such as the two 5s set the same bit once, and 33 wraps to bit 1, which 1 has
  // already set.
  fieldManager.reachedSections = {1, 33, 5, 5};  // 33 marks the bit of 1
  fieldManager.unlockedPhotos = {35, 0};

  EXPECT_TRUE(fieldManager.UnlockAndSave());
  // Bits are ORed into the word, so the earlier bit 7 survives: 128 | 2 | 32 = 162.
  EXPECT_EQ(persistentValues[12], (1 << 7) | (1 << 1) | (1 << 5));
  // Photo 35 wraps to bit 3 and photo 0 is bit 0, both in word 14, giving 8 | 1 = 9; words 13 and
  // 15 stay 0.
  EXPECT_EQ(persistentValues[14], (1 << 3) | 1);
  EXPECT_EQ(persistentValues[13], 0);
  EXPECT_EQ(persistentValues[15], 0);
  // The file holds the whole table of kSaveWordCount words, other scenarios' words included.
  std::vector<int> saved = SavedValues();
  ASSERT_EQ(saved.size(), static_cast<std::size_t>(kSaveWordCount));
  EXPECT_EQ(saved[12], persistentValues[12]);
  EXPECT_EQ(saved[14], persistentValues[14]);
  EXPECT_EQ(saved[9], 55);
  // The lists stay until the next episode start.
  EXPECT_EQ(fieldManager.reachedSections.size(), 4u);

  // Bit 31 is the int's sign bit, so the check compares unsigned values. The three bits from the
  // first save must still be set.
  fieldManager.reachedSections = {31};
  EXPECT_TRUE(fieldManager.UnlockAndSave());
  EXPECT_EQ(static_cast<unsigned>(persistentValues[12]), (1u << 31) | (1u << 7) | (1u << 1) | (1u << 5));
}

TEST(UnlockAndSave, AScenarioIdOutsideTheTableRecordsNothingAndAFailedWriteIsReported) {
  ScreenWorld w;
  // Word 4 * 62 = 248 lies past the table, so nothing is recorded. The call still reports success
  // because the write itself works.
  fieldManager.scenarioId = 62;
  fieldManager.reachedSections = {1};
  EXPECT_TRUE(fieldManager.UnlockAndSave());
  for (int v : SavedValues()) EXPECT_EQ(v, 0);

  fieldManager.scenarioId = 0;
  // Removing the save folder makes the write fail. The bit for section 1 (1 << 1 = 2) is still set
  // in word 0 in memory.
  std::filesystem::remove_all("Data/SaveData");
  EXPECT_FALSE(fieldManager.UnlockAndSave());
  EXPECT_EQ(persistentValues[0], 2);  // kept in memory
}

TEST(StartEpisode, PutsTheEpisodeStateToItsStart) {
  ScreenWorld w;
  RegisterCommandFactoriesA();
  RegisterCommandFactoriesB();
  PrepareFieldManager();
  StateFieldManager& m = fieldManager;
  // Every field is set away from its start value, so each reset below can be seen.
  m.fastForward = m.fastForwardApplied = true;
  m.returnRequested = m.markerReached = m.serialSequenceRunning = true;
  m.lastMarker = 4;
  m.decisionIndex = 3;
  m.unlockedPhotos = {1};
  m.reachedSections = {2};
  m.excludedSections = {3};
  m.currentMapId = 1;
  m.mainPixelOffsetX = m.mainPixelOffsetY = 12;
  m.charaMessageWindow->shown = 1;
  m.systemMessageWindow->shown = 1;
  m.selectWindow = std::make_unique<SelectWindow>(std::vector<std::string>{"a"}, "none.png", 0, 0);
  m.urineGauge = true;
  // The old panel is created without the urine gauge while urineGauge is true. StartEpisode must
  // build a new panel of the urine kind and release this one's image.
  m.statusWindow = CreateStatusWindow(false, "x");
  const ImageHandle oldPanelImage = m.statusWindow->image;
  m.statusWindow->gaugeManager->pulseSpeed = 8;

  // A 192 x 384 sheet cut into 64 x 96 cells gives 3 columns by 4 rows, 12 cells, so index 11
  // below is the last one.
  w.WritePng("Data/ScenarioData/S/chips.png", 192, 384, 0xFF808080);
  w.WritePng("Data/ScenarioData/S/face1.png", 96, 96, 0xFF808080);
  CharaManage object;
  object.objectId = 5;
  object.initialMapId = 1;
  object.initialX = 7;
  object.initialY = 9;
  object.facing = 3;
  object.visible = true;
  // Walk frames 4 and speed divisor 8 are reset to 16 and 1, which gives 16 frames per step. The
  // map and position come from initialMapId, initialX and initialY.
  object.walkFrames = 4;
  object.speedDivisor = 8;
  object.moving = true;
  object.chipSetId = 2;
  object.charaChipList = {{0, w.Path("Data/ScenarioData/S/chips.png")}};
  object.faceGraphicList = {{1, w.Path("Data/ScenarioData/S/face1.png")}};
  // The sequence is left mid-run, at command 2 and block 7, so its rewind to block 0 with a fetch
  // pending can be seen.
  Sequence s = CompileScript({"<var>,var1+=1", "<wt>,30", "<var>,var1+=1"});
  s.running = true;
  s.current = 2;
  s.currentBlock = 7;
  object.sequences.push_back(s);
  m.objects.emplace(5, object);

  m.StartEpisode();

  EXPECT_FALSE(m.fastForward);
  EXPECT_FALSE(m.fastForwardApplied);
  EXPECT_FALSE(m.returnRequested);
  EXPECT_FALSE(m.markerReached);
  EXPECT_FALSE(m.serialSequenceRunning);
  EXPECT_EQ(m.lastMarker, -1);
  EXPECT_EQ(m.decisionIndex, 0);
  EXPECT_TRUE(m.unlockedPhotos.empty());
  EXPECT_TRUE(m.reachedSections.empty());
  EXPECT_TRUE(m.excludedSections.empty());
  // The expected start value 4 comes from StartEpisode, not from initialMapId or the value set
  // above.
  EXPECT_EQ(m.currentMapId, 4);
  EXPECT_EQ(m.mainPixelOffsetX, 0);
  EXPECT_EQ(m.mainPixelOffsetY, 0);
  EXPECT_EQ(m.charaMessageWindow->shown, 0);
  EXPECT_EQ(m.systemMessageWindow->shown, 0);
  EXPECT_EQ(m.selectWindow, nullptr);
  EXPECT_EQ(headless::PathOf(m.flashImage), "Data/SystemFiles/FlashWindow.png");

  ASSERT_NE(m.statusWindow, nullptr);
  EXPECT_TRUE(m.statusWindow->gaugeManager->IsUrineKind());
  EXPECT_FALSE(m.statusWindow->visible);
  EXPECT_EQ(m.statusWindow->gaugeManager->pulseSpeed, 1);
  EXPECT_EQ(m.statusWindow->gaugeManager->animationStep, 1);
  EXPECT_EQ(m.statusWindow->gaugeManager->pulseOffset, 0);
  EXPECT_EQ(headless::PathOf(oldPanelImage), "");  // the replaced panel's image is released

  CharaManage& o = m.objects.at(5);
  EXPECT_EQ(o.mapId, 1);
  EXPECT_EQ(o.positions[1], (CellPos{7, 9}));
  EXPECT_EQ(o.walkFrames, 16);
  EXPECT_EQ(o.speedDivisor, 1);
  EXPECT_EQ(o.framesPerStep, 16);
  EXPECT_FALSE(o.moving);
  EXPECT_EQ(o.chipSetId, 0);
  EXPECT_EQ(o.facing, 3);  // kept from the compile
  EXPECT_TRUE(o.visible);
  ASSERT_EQ(o.chipSetImages.count(0), 1u);
  for (ImageHandle cell : o.chipSetImages.at(0)) EXPECT_NE(headless::PathOf(cell), "");
  int cw = 0, ch = 0;
  GetImageSize(o.chipSetImages.at(0)[11], &cw, &ch);
  EXPECT_EQ(cw, 64);
  EXPECT_EQ(ch, 96);
  ASSERT_EQ(o.faceImages.count(1), 1u);
  EXPECT_NE(headless::PathOf(o.faceImages.at(1)), "");

  const Sequence& seq = o.sequences.front();
  EXPECT_EQ(seq.owner, &o);
  EXPECT_EQ(seq.currentBlock, 0);
  EXPECT_EQ(seq.current, 0u);
  EXPECT_FALSE(seq.running);
  EXPECT_TRUE(seq.fetchPending);
  EXPECT_TRUE(seq.inProgress.empty());
}

// Objects are inserted in id order 9, 2, 4. Each object holds two copies of a sequence that adds 1
// to the variable with its own id.
TEST(RunAllSequences, StepsEverySequenceOfEveryObjectOnceAFrame) {
  ScreenWorld w;
  RegisterCommandFactoriesA();
  RegisterCommandFactoriesB();
  PrepareFieldManager();
  for (int id : {9, 2, 4}) {
    CharaManage object;
    object.objectId = id;
    // Parallel sequences so the serial flag does not hold any back.
    Sequence s = CompileScript({"<var>,var" + std::to_string(id) + "+=1"});
    s.parallel = 1;
    object.sequences = {s, s};
    fieldManager.objects.emplace(id, object);
  }
  // StartEpisode readies the sequences before they run: owner set, block 0 and fetch pending.
  fieldManager.StartEpisode();
  fieldManager.RunAllSequences();
  fieldManager.RunAllSequences();
  for (int id : {2, 4, 9}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(scriptVariables[id], 4);  // two sequences (sharing their command), two frames
  }
}

// The scene being ended has music playing, a text layer, a picture, a panel with a volume image
// and a nonzero fade brightness. Each of these is checked after EndEpisode.
TEST(EndEpisode, RunsTheFixedStepsOfTheEndOfAViewing) {
  ScreenWorld w;
  w.WriteText("Data/ScenarioData/S/BGM/BGMList.txt", {"1,a.wav"});
  qvtest::WriteWav(w.Path("Data/ScenarioData/S/BGM/a.wav"), 400);
  LoadBgmList("Data/ScenarioData/S/BGM/BGMList.txt", "Data/ScenarioData/S/BGM/");
  scenarioBgm.Play(1);
  ASSERT_EQ(scenarioBgm.current, 1);
  ShowStringInLayer("text", 3, 0xFFFFFF, 0, 0);
  pictures[1] = std::make_shared<PictureManage>();

  w.WriteText("Data/ScenarioData/S/StatusFile/ImageData/StatusFileInfo.txt", {"[Volume]", "10,v.png"});
  w.WritePng("Data/ScenarioData/S/StatusFile/ImageData/v.png", 10, 10, 0xFFFFFFFF);
  fieldManager.statusWindow = CreateStatusWindow(true, "Data/ScenarioData/S");
  // Id 10 comes from the "[Volume]" section of StatusFileInfo.txt. Its handle is checked for
  // release after the end.
  const ImageHandle picture = fieldManager.statusWindow->gaugeManager->volumeImages.at(10);
  ASSERT_NE(headless::PathOf(picture), "");
  fieldManager.scenarioId = 1;
  fieldManager.reachedSections = {4};
  screenFade.brightness = 200;

  EndEpisode();

  EXPECT_EQ(scenarioBgm.current, -1);
  EXPECT_TRUE(pictures.empty());
  EXPECT_TRUE(pictureLayers.empty());
  // Scenario 1's record is word 4, and section 4 sets bit 4, giving 16.
  EXPECT_EQ(SavedValues()[4], 1 << 4);
  EXPECT_EQ(headless::PathOf(picture), "");
  // Brightness 200 falls to 0, and draws made afterwards carry brightness 0.
  EXPECT_EQ(screenFade.brightness, 0);
  // Later draws come out black.
  headless::ClearDraws();
  DrawImage(0, 0, fieldManager.statusWindow->image, 1);
  ASSERT_FALSE(headless::Draws().empty());
  EXPECT_EQ(headless::Draws().back().brightness[0], 0);
  // The panel object itself stays until the next episode start.
  EXPECT_NE(fieldManager.statusWindow, nullptr);
}

TEST(EndEpisode, SilencesATrackThatAnotherReplacedWithoutAStop) {
  ScreenWorld w;
  w.WriteText("Data/ScenarioData/S/BGM/BGMList.txt", {"1,a.wav", "2,b.wav", "3,c.wav"});
  for (const char* name : {"a.wav", "b.wav", "c.wav"})
    qvtest::WriteWav(w.Path(std::string("Data/ScenarioData/S/BGM/") + name), 400);
  LoadBgmList("Data/ScenarioData/S/BGM/BGMList.txt", "Data/ScenarioData/S/BGM/");
  // The handles are taken before playing so each track can be checked on its own. Track 3 is never
  // played.
  const SoundHandle one = scenarioBgm.tracks.at(1), two = scenarioBgm.tracks.at(2), three = scenarioBgm.tracks.at(3);
  // "<bgm>" starts track 2 over track 1: track 1 loops on, no longer the player's.
  scenarioBgm.Play(1);
  scenarioBgm.Play(2);
  ASSERT_EQ(IsSoundPlaying(one), 1);
  ASSERT_EQ(IsSoundPlaying(two), 1);

  // The sound records are cleared here, so the check at the end only sees what EndEpisode and
  // later calls did.
  headless::ClearSounds();
  EndEpisode();
  EXPECT_EQ(IsSoundPlaying(one), 0);
  EXPECT_EQ(IsSoundPlaying(two), 0);
  // Both track 1, which still loops, and the current track 2 must be halted, not just the one the
  // player tracks.
  EXPECT_EQ(scenarioBgm.current, -1);
  // Long after, on the situation and title screens, nothing of the scenario sounds.
  Sleep(5000);
  for (SoundHandle track : {one, two, three}) EXPECT_EQ(IsSoundPlaying(track), 0);
  // Only the tracks that sounded were halted; the silent one was left alone.
  for (const auto& record : headless::Sounds()) EXPECT_NE(record.handle, three);
}
