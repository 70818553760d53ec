// The "RainyStation" scenario's station attendant: an object whose two event
// scripts use every message, object, map, screen, music, sound and progress
// command. Compiled and checked block by block, then played frame by frame as
// the field plays it (sequences, then objects).
#include <gtest/gtest.h>

#include <functional>

#include "field/FieldMap.h"
#include "field/ObjectMovement.h"
#include "framework/Music.h"
#include "framework/ScreenFade.h"
#include "script/Compiler.h"
#include "script/PictureLayers.h"
#include "support/CommandFixture.h"
#include "support/Keys.h"

using namespace qvtest;

namespace {

using Blocks = std::vector<std::string>;

const std::string kFolder = "tests/script/fixtures/RainyStation";
const std::string kScripts = kFolder + "/SequenceFile/";

class RainyStationCommands : public CommandFixture {
 protected:
  RainyStationCommands() { Load(0); }

  // What entering the field reads, for the costume of the episode.
  void Load(int costume) {
    fieldManager.objects.clear();
    episodeCostumeId = costume;
    CompileObjectGroup({kScripts + "Mika.txt", kScripts + "MikaTalk.txt", kScripts + "Clock.txt"}, kFolder);
    CompileObjectGroup({kScripts + "Door.txt", kScripts + "DoorLeave.txt"}, kFolder);
    CompileObjectGroup({kScripts + "Staff.txt", kScripts + "StaffTalk.txt", kScripts + "StaffRounds.txt"}, kFolder);
    LoadPictureList(kFolder + "/Picture//PictureList.txt", kFolder + "/Picture/");
    LoadBgmList(kFolder + "/BGM//BGMList.txt", kFolder + "/BGM/");
    LoadSoundEffectList(kFolder + "/Sound//SoundFileList.txt", kFolder + "/Sound/");
  }

  // One field frame: the sequences, then the objects.
  void Frame(int key = 0) {
    qvtest::SetKeyState(key::Return, key == key::Return);
    fieldManager.RunAllSequences();
    UpdateObjects();
  }
  // A Return press: down for one frame, then up for one.
  void PressReturn() {
    Frame(key::Return);
    Frame();
  }
  // Frames until the condition holds after a frame (at most `limit`).
  int FramesUntil(const std::function<bool()>& done, int limit = 500) {
    for (int frame = 1; frame <= limit; ++frame) {
      Frame();
      if (done()) return frame;
    }
    return 0;
  }

  CharaManage& Mika() { return fieldManager.objects.at(3); }
  CharaManage& Staff() { return fieldManager.objects.at(9); }
  Sequence& Talk() { return Staff().sequences.at(0); }
  Sequence& Rounds() { return Staff().sequences.at(1); }
  CharaMessageWindow& Chara() { return *fieldManager.charaMessageWindow; }
  SystemMessageWindow& System() { return *fieldManager.systemMessageWindow; }
};

TEST_F(RainyStationCommands, TheAttendantCompilesFromItsFiles) {
  const CharaManage& staff = Staff();
  EXPECT_EQ(staff.name, "駅員");
  EXPECT_EQ(staff.nameColor, 0x99CCFF);
  EXPECT_EQ(staff.initialX, 6);
  EXPECT_EQ(staff.initialY, 4);
  ASSERT_EQ(staff.sequences.size(), 2u);
  EXPECT_EQ(staff.sequences[0].name, "駅員と話す");
  EXPECT_EQ(staff.sequences[0].trigger, kTriggerAction);
  EXPECT_EQ(staff.sequences[0].parallel, 0);
  EXPECT_EQ(staff.sequences[1].name, "見回り");
  EXPECT_EQ(staff.sequences[1].trigger, kTriggerConditions);
  EXPECT_EQ(staff.sequences[1].parallel, 1);
  EXPECT_EQ(soundEffects.size(), 2u);
  EXPECT_TRUE(soundEffects.count(3) && soundEffects.count(15));
  EXPECT_TRUE(HasBgm(1));
}

TEST_F(RainyStationCommands, SequencesCompileBlockByBlock) {
  EXPECT_EQ(DescribeAllBlocks(Talk()),
            (Blocks{
                "0: chrw(0,雨で電車が遅れています。\n少々お待ちください。,9,0)! "
                "exchrw(1,[color=ff6666]三十分[color=ffffff]も？,3,1)! chrw(2,,-1,-1)! mark(1) if(c>1,T>2)!",
                "1: sysw(0,……時計の針が進む。)! sysw(2,)! elp! mark(2) unlock(35) endif>3!",
                "2: trns(-16)! mpmv(3,1,10,12) cgmo(3) trns(+16)! endif>3!",
                "3: var0",
            }));
  EXPECT_EQ(DescribeAllBlocks(Rounds()),
            (Blocks{
                "0: var0 bgm(1,start,0,5) cgos(9,8) cgsm(9,off) mv(9,1,2)! cgoc(9,-1,10) snd(3,200) flsh(+64)! "
                "cgmc(0,100,3,2,-1) flsh(-64)! cgsm(9,on) bgm(1,stop,0,-15)! title",
            }));
}

TEST_F(RainyStationCommands, TheCostumeChoosesTheFaceRangeWhenTheScriptsAreRead) {
  Load(1);
  EXPECT_EQ(DescribeAnyCommand(*Talk().blocks.at(0).at(1)), "exchrw(1,[color=ff6666]三十分[color=ffffff]も？,3,101)!");
}

TEST_F(RainyStationCommands, WaitingTogetherTimePassesAndAPhotoIsUnlocked) {
  pictures[kTimePassingPicture] = std::make_shared<PictureManage>();
  pictures[kTimePassingPicture]->id = kTimePassingPicture;
  fieldMaps[0].layers[100] = MakeLayerGrid();
  fieldManager.StartEpisode();
  scriptVariables[12] = 2;  // Mika's choice: wait together

  // The attendant speaks: his name and face, two lines of text.
  Staff().actionTriggered = true;
  Frame();
  EXPECT_TRUE(fieldManager.serialSequenceRunning);
  EXPECT_EQ(Chara().shown, 1);
  EXPECT_EQ(Chara().slideY, 448);
  EXPECT_EQ(Chara().window->name, "駅員");
  EXPECT_EQ(Chara().faceImage, Staff().faceImages.at(0));
  EXPECT_EQ(Chara().window->totalChars, 22);
  ASSERT_EQ(Chara().window->layout->runs.size(), 2u);
  EXPECT_EQ(Chara().window->layout->runs[1].y, Chara().window->layout->runs[0].y + 26);
  // Revealed from the fifth frame, one character a frame; then it waits.
  EXPECT_EQ(FramesUntil([&] { return Chara().window->textComplete == 1; }), 26);
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(Talk().inProgress.size(), 1u);
  PressReturn();

  // Mika answers in place, in her own colour, with the face of her costume.
  EXPECT_EQ(Chara().window->name, "ミカ");
  EXPECT_EQ(Chara().window->nameColour, 0xFF99CC);
  EXPECT_EQ(Chara().faceImage, Mika().faceImages.at(1));
  EXPECT_EQ(Chara().slideY, 352);
  EXPECT_EQ(Chara().window->totalChars, 5);
  ASSERT_EQ(Chara().window->layout->runs.size(), 2u);
  EXPECT_EQ(Chara().window->layout->runs[0].colour, 0xFF6666);
  EXPECT_EQ(Chara().window->layout->runs[1].colour, 0xFFFFFF);
  for (int i = 0; i < 10; ++i) Frame();
  Frame(key::Return);

  // The close takes five frames; the marker runs in the frame after.
  EXPECT_EQ(FramesUntil([&] { return Chara().shown == 0; }), 5);
  EXPECT_TRUE(fieldManager.reachedSections.empty());
  Frame();
  EXPECT_EQ(fieldManager.reachedSections, (std::vector<int>{1}));
  EXPECT_EQ(fieldManager.lastMarker, 1);
  EXPECT_TRUE(fieldManager.markerReached);

  // Narration: in the next frame it slides in; Return twice when complete.
  Frame();
  EXPECT_EQ(System().shown, 1);
  EXPECT_EQ(System().window->totalChars, 10);
  EXPECT_EQ(FramesUntil([&] { return System().window->textComplete == 1; }), 14);
  PressReturn();
  EXPECT_EQ(FramesUntil([&] { return System().shown == 0; }), 5);  // its sixth frame counting the one above

  // The time-passing effect: the picture slides for 49 drawn frames.
  Frame();
  ASSERT_TRUE(pictureLayers.count(kTimePassingLayer));
  EXPECT_EQ(pictures.at(kTimePassingPicture)->x, 640);
  int drawn = 1;
  while (pictureLayers.count(kTimePassingLayer) && drawn < 100) {
    Frame();
    if (pictureLayers.count(kTimePassingLayer)) ++drawn;
  }
  EXPECT_EQ(drawn, 49);
  EXPECT_TRUE(fieldManager.unlockedPhotos.empty());
  Frame();  // the marker, the photo and the jump
  EXPECT_EQ(fieldManager.reachedSections, (std::vector<int>{1, 2}));
  EXPECT_EQ(fieldManager.unlockedPhotos, (std::vector<int>{35}));
  EXPECT_TRUE(Talk().running);
  Frame();  // block 3: var20 := 1 ends the talk, and the rounds start
  EXPECT_FALSE(Talk().running);
  EXPECT_FALSE(fieldManager.serialSequenceRunning);
  EXPECT_TRUE(Rounds().running);
  EXPECT_EQ(scriptVariables[20], 2);

  // The rounds: the music fades in while the attendant walks two cells down
  // at 8 frames a cell.
  EXPECT_EQ(scenarioBgm.current, 1);
  EXPECT_EQ(scenarioBgm.volume, 5);
  EXPECT_EQ(Staff().walkFrames, 8);
  EXPECT_FALSE(Staff().idleAnimation);
  // The walk finishes in its 17th frame (2 x 8 + 1); the flash starts in the next.
  EXPECT_EQ(FramesUntil([&] { return fieldManager.flash.visible; }), 17);
  EXPECT_EQ(*Staff().Position(), (CellPos{6, 6}));
  EXPECT_EQ(Staff().pattern, 10);
  EXPECT_EQ(Staff().chipSetId, 0);
  EXPECT_EQ(fieldManager.flash.alpha, 64);

  // Lightning: up in four frames, the tile changes, down in four.
  std::vector<int> alphas{fieldManager.flash.alpha};
  while (fieldManager.flash.visible && alphas.size() < 20) {
    Frame();
    alphas.push_back(fieldManager.flash.alpha);
  }
  EXPECT_EQ(alphas, (std::vector<int>{64, 128, 192, 255, 191, 127, 63, 0}));
  EXPECT_EQ(fieldMaps.at(0).layers.at(100)[2 * 100 + 3], -1);

  // The music stop starts while the start is still in progress (at volume
  // 125): both drive the one fade, now downwards by 15, twice a frame, so the
  // track stops in the stop's fifth frame and "<title>" runs in the next.
  Frame();
  EXPECT_TRUE(Staff().idleAnimation);
  EXPECT_EQ(scenarioBgm.volume, 115);
  EXPECT_EQ(FramesUntil([&] { return fieldManager.returnRequested; }, 100), 5);
  EXPECT_EQ(scenarioBgm.current, -1);
  EXPECT_EQ(scenarioBgm.volume, 0);
  EXPECT_FALSE(Rounds().running);
  EXPECT_TRUE(Rounds().inProgress.empty());
}

TEST_F(RainyStationCommands, NotWaitingTheScreenGoesDarkAndMikaMoves) {
  fieldManager.StartEpisode();
  fieldManager.mainObjectId = 9;
  screenFade.brightness = 255;
  Staff().actionTriggered = true;
  Frame();
  for (int i = 0; i < 30; ++i) Frame();
  PressReturn();
  for (int i = 0; i < 10; ++i) Frame();
  Frame(key::Return);
  FramesUntil([&] { return Chara().shown == 0; });
  Frame();  // the marker and the branch
  ASSERT_EQ(fieldManager.reachedSections, (std::vector<int>{1}));

  // Dark in 16 frames, then Mika moves to map 1 and becomes the main object,
  // and the screen brightens again in 16.
  std::vector<int> brightness;
  EXPECT_EQ(FramesUntil([&] {
              brightness.push_back(screenFade.brightness);
              return screenFade.brightness == 0;
            }),
            16);
  EXPECT_EQ(brightness.front(), 239);
  EXPECT_EQ(FramesUntil([&] { return screenFade.brightness == 255; }), 16);
  EXPECT_EQ(Mika().mapId, 1);
  EXPECT_EQ(*Mika().Position(), (CellPos{10, 12}));
  EXPECT_EQ(fieldManager.mainObjectId, 3);
  EXPECT_EQ(fieldManager.currentMapId, 1);
  EXPECT_TRUE(fieldManager.unlockedPhotos.empty());
  FramesUntil([&] { return !Talk().running; }, 5);
  EXPECT_EQ(scriptVariables[20], 2);  // the rounds started in the frame the talk ended
}

}  // namespace
