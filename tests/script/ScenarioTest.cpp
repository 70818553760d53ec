// A small scenario of our own, "RainyStation", written the way scenario
// authors write them (Shift-JIS and UTF-8 files, comments, CR LF), with every
// kind of command and block of the engine: compiled, checked block by block,
// and played frame by frame.
#include <gtest/gtest.h>

#include "field/FieldManager.h"
#include "framework/Input.h"
#include "script/Compiler.h"
#include "script/PictureLayers.h"
#include "support/Keys.h"
#include "support/ScriptFixture.h"

using namespace qvtest;

namespace {

using Blocks = std::vector<std::string>;

const std::string kFolder = "tests/script/fixtures/RainyStation";
const std::string kScripts = kFolder + "/SequenceFile/";

class RainyStation : public ScriptFixture {
 protected:
  RainyStation() {
    ResetInput();
    ResetFieldManager();
    PrepareFieldManager();
    CompileObjectGroup({kScripts + "Mika.txt", kScripts + "MikaTalk.txt", kScripts + "Clock.txt"}, kFolder);
    CompileObjectGroup({kScripts + "Door.txt", kScripts + "DoorLeave.txt"}, kFolder);
    // The list path carries two slashes before the list name, as the field builds it.
    LoadPictureList(kFolder + "/Picture//PictureList.txt", kFolder + "/Picture/");
  }
  ~RainyStation() override {
    ResetFieldManager();
    ResetInput();
  }

  // What the episode start does for the sequences.
  void StartEpisode() {
    for (auto& [id, object] : fieldManager.objects) {
      object.ResetToInitial();
      for (Sequence& s : object.sequences) PrepareSequence(s, &object);
    }
    fieldManager.serialSequenceRunning = false;
  }
  // Every sequence of every object, objects in ascending id.
  void Frame(int key = 0) {
    for (int k : {key::Up, key::Down, key::Return}) qvtest::SetKeyState(k, k == key);
    std::vector<int> ids;
    for (auto& [id, object] : fieldManager.objects) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    for (int id : ids)
      for (Sequence& s : fieldManager.objects.at(id).sequences) RunSequenceStep(s, fieldManager.serialSequenceRunning);
  }
  CharaManage& Mika() { return fieldManager.objects.at(3); }
  CharaManage& Door() { return fieldManager.objects.at(7); }
  std::string LayerText(int layer) {
    auto it = pictureLayers.find(layer);
    if (it == pictureLayers.end()) return "(none)";
    if (auto* s = dynamic_cast<StringManage*>(it->second.get())) return s->text;
    if (auto* p = dynamic_cast<PictureManage*>(it->second.get()))
      return "picture " + std::to_string(p->id) + " @" + std::to_string(p->x) + "," + std::to_string(p->y);
    return "?";
  }
};

TEST_F(RainyStation, ObjectsCompileFromTheirFiles) {
  ASSERT_EQ(fieldManager.objects.size(), 2u);
  const CharaManage& mika = Mika();
  EXPECT_EQ(mika.objectId, 3);
  EXPECT_EQ(mika.name, "ミカ");
  EXPECT_EQ(mika.nameColor, 0xFF99CC);
  EXPECT_EQ(mika.initialMapId, 0);
  EXPECT_EQ(mika.initialX, 10);
  EXPECT_EQ(mika.initialY, 8);
  EXPECT_TRUE(mika.visible);
  EXPECT_TRUE(mika.solid);
  EXPECT_EQ(mika.charaChipList, (std::vector<GraphicListEntry>{{0, kFolder + "/Chara/mika_walk.png"}}));
  EXPECT_EQ(mika.faceGraphicList, (std::vector<GraphicListEntry>{{0, kFolder + "/Face/mika_normal.png"},
                                                                 {1, kFolder + "/Face/mika_smile.png"}}));
  ASSERT_EQ(mika.sequences.size(), 2u);
  EXPECT_EQ(mika.sequences[0].name, "ミカと話す");
  EXPECT_EQ(mika.sequences[0].trigger, kTriggerAction);
  EXPECT_EQ(mika.sequences[0].parallel, 0);
  EXPECT_EQ(mika.sequences[1].name, "駅の時計");
  EXPECT_EQ(mika.sequences[1].trigger, kTriggerConditions);
  EXPECT_EQ(mika.sequences[1].parallel, 1);
  EXPECT_EQ(mika.sequences[1].conditions.size(), 2u);

  // The gate inherits nothing it sets itself; it is invisible and not solid.
  const CharaManage& door = Door();
  EXPECT_EQ(door.name, "改札");
  EXPECT_FALSE(door.visible);
  EXPECT_FALSE(door.solid);
  EXPECT_EQ(door.initialX, 4);
  EXPECT_EQ(door.rangeRight, 1);
  ASSERT_EQ(door.sequences.size(), 1u);
  EXPECT_EQ(door.sequences[0].trigger, kTriggerContact);

  EXPECT_EQ(pictures.size(), 2u);
  EXPECT_EQ(pictures.at(5)->path, kFolder + "/Picture/station_rain.png");
  EXPECT_EQ(pictures.at(6)->path, kFolder + "/Picture/umbrella.png");
}

TEST_F(RainyStation, SequencesCompileBlockByBlock) {
  EXPECT_EQ(DescribeBlocks(Mika().sequences[0]), (Blocks{
                                                     "0: str(ミカ,2,ffcc00,0,20,20) if(c>1,c>2,T>3)!",
                                                     "1: var0 pct(0,5,1,120,80) wt(30)! endif>4!",
                                                     "2: var1 endif>4!",
                                                     "3: var1 endif>4!",
                                                     "4: sel(傘を貸す|一緒に待つ|帰る;5,6,7;2)!",
                                                     "5: var0 pct(0,6,1,100,60)! endsel>8!",
                                                     "6: var0 wt(45)! endsel>8!",
                                                     "7: var0 endsel>8!",
                                                     "8: pct(1,0,1,0,0) str(,2,0,1,0,0)",
                                                 }));
  EXPECT_EQ(DescribeBlocks(Mika().sequences[1]), (Blocks{
                                                     "0: var1 str(時計が鳴る,4,ffffff,0,560,10) wt(60)! "
                                                     "str(-,4,ffffff,1,0,0) wt(10)!",
                                                 }));
  EXPECT_EQ(DescribeBlocks(Door().sequences[0]), (Blocks{
                                                     "0: if(c>1,T>2)!",
                                                     "1: str(傘を差して出発,3,ffffff,0,200,400) endif>3!",
                                                     "2: str(まだ雨が強い,3,ffffff,0,200,400) endif>3!",
                                                     "3: wt(20)! str(x,3,ffffff,1,0,0)",
                                                 }));
}

TEST_F(RainyStation, AnEpisodePlays) {
  StartEpisode();
  Frame();
  EXPECT_FALSE(fieldManager.serialSequenceRunning);  // nothing fires before the action

  // The user talks to Mika: the name appears, the first-visit branch runs.
  Mika().actionTriggered = true;
  Frame();
  EXPECT_TRUE(fieldManager.serialSequenceRunning);
  EXPECT_EQ(LayerText(2), "ミカ");
  Frame();
  EXPECT_EQ(scriptVariables[10], 1);
  EXPECT_EQ(LayerText(1), "picture 5 @120,80");

  // The gate is touched meanwhile: its serial sequence must wait, and the
  // contact is consumed and lost.
  Door().contactTriggered = true;
  Frame();
  EXPECT_FALSE(Door().contactTriggered);
  EXPECT_FALSE(Door().sequences[0].running);

  // The 30-frame wait ends on its 31st update; the jump and the choice follow.
  for (int i = 0; i < 29; ++i) Frame();
  EXPECT_FALSE(fieldManager.selectWindow);
  Frame();  // the EndIfCommand jumps
  Frame();  // the choice opens
  ASSERT_TRUE(fieldManager.selectWindow);
  EXPECT_EQ(fieldManager.selectWindow->enabled, (std::vector<bool>{true, true, false}));

  // Down to "一緒に待つ", Down again skips the disabled "帰る" back to the
  // first; Up from the first wraps past "帰る" to the second.
  Frame(key::Down);
  Frame();
  EXPECT_EQ(fieldManager.selectWindow->cursor, 1);
  Frame(key::Down);
  Frame();
  EXPECT_EQ(fieldManager.selectWindow->cursor, 0);
  Frame(key::Up);
  Frame();
  EXPECT_EQ(fieldManager.selectWindow->cursor, 1);
  Frame(key::Return);
  EXPECT_EQ(fieldManager.decisionIndex, 1);
  Frame();  // case 1: "<var>" and the 45-frame wait
  EXPECT_EQ(scriptVariables[12], 2);

  // The clock is parallel: it starts in the frame after var12 is set, while
  // the serial talk still waits, and shares the one wait record with it.
  Frame();
  EXPECT_EQ(scriptVariables[13], 1);
  EXPECT_EQ(LayerText(4), "時計が鳴る");
  EXPECT_TRUE(Mika().sequences[0].running);
  EXPECT_TRUE(Mika().sequences[1].running);

  // The clock fires again whenever it is idle while var13 < 3; its later runs
  // find their waits already started and pass them at once.
  for (int i = 0; i < 200; ++i) Frame();
  EXPECT_FALSE(Mika().sequences[1].running);
  EXPECT_FALSE(Mika().sequences[0].running);
  EXPECT_EQ(scriptVariables[13], 3);
  EXPECT_FALSE(fieldManager.serialSequenceRunning);
  // The talk's last block erased the picture and the name.
  EXPECT_EQ(LayerText(1), "(none)");
  EXPECT_EQ(LayerText(2), "(none)");
  EXPECT_EQ(LayerText(4), "(none)");

  // Now the gate: var12 is 2, so the rain is still too strong.
  Door().contactTriggered = true;
  Frame();
  Frame();
  EXPECT_EQ(LayerText(3), "まだ雨が強い");
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(LayerText(3), "(none)");
  EXPECT_FALSE(Door().sequences[0].running);

  // Talking again starts where the last talk ended, in its last block, which
  // only erases: the greeting does not run twice.
  Mika().actionTriggered = true;
  Frame();
  EXPECT_EQ(Mika().sequences[0].currentBlock, 8);
  EXPECT_FALSE(Mika().sequences[0].running);
  EXPECT_EQ(scriptVariables[10], 1);
  EXPECT_FALSE(fieldManager.serialSequenceRunning);
}

}  // namespace
