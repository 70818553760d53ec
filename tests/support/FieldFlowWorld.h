// A small scenario for the tests of the field's flow, written into a scratch
// folder: one map of 12 x 10 tiles, a main character, a story script that
// marks sections 0, 1 and 2 around one choice and a long wait, a script that
// ends the viewing when variable 9 is set, a sound effect and a urine gauge.
// The field state runs frame by frame on it as the frame loop would run it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "field/FieldManager.h"
#include "field/FieldStates.h"
#include "framework/ProgramState.h"
#include "framework/SectionRecord.h"
#include "framework/StateBase.h"
#include "script/Command.h"
#include "script/SoundEffects.h"
#include "shell/PauseStates.h"
#include "shell/SectionGraph.h"
#include "support/FontFiles.h"
#include "support/Keys.h"
#include "support/Scratch.h"
#include "support/ScreenWorld.h"

namespace qvtest {

constexpr const char* kScenario = "Data/ScenarioData/Walk";

inline std::vector<std::string> StoryScript() {
  return {"[DataType]",
          "SeqData",
          "[SeqName]",
          "story",
          "[Attribute]",
          "serial",
          "[ActivateCondition]",
          "var0==0",
          "[Processing]",
          "<var>,var0=1",
          "<mark>,0",
          "<nyost_draw>,true",
          "<nyost_nyoui>,40,false",
          "<nyost_time>,9,30",
          "<nyost_info>,駅前のベンチ,雨は小降り,傘はない",
          "<sel>,待つ,歩く",
          "<case>",
          "<var>,var1=1",
          "<case>",
          "<var>,var1=2",
          "<endsel>",
          "<mark>,1",
          "<wt>,600",
          "<mark>,2",
          "<var>,var2=1"};
}

class FieldWorld {
 public:
  FieldWorld() {
    RegisterCommandFactoriesA();
    RegisterCommandFactoriesB();
    PrepareFieldManager();
    WriteScenario();
    fieldManager.scenarioFolder = kScenario;
    fieldManager.scenarioId = 2;
    fieldManager.urineGauge = true;
    fieldManager.branchImagePath = std::string(kScenario) + "/ScenarioData/Branch.png";
    // Sections 0, 1 and 2 in a row; 2 needs the second answer of the choice.
    sectionNodes.clear();
    AddNode(0, 100, 260, {-1});
    AddNode(1, 220, 260, {-1});
    AddNode(2, 340, 260, {1});
    AddNode(3, 340, 310, {0});
  }

  void AddNode(int id, int x, int y, std::vector<int> requirements) {
    SectionNode node;
    node.x = x;
    node.y = y;
    node.requirements = std::move(requirements);
    node.title = "セクション " + std::to_string(id);
    node.hour = 9 + id;
    node.minute = 15 * id;
    node.percent = 30 + 20 * id;
    sectionNodes[id] = node;
  }

  // Enters the field as mStateGame does: the composite's OnEnter.
  void Enter(int entryKey) {
    fieldEntryKey = entryKey;
    field.OnEnter();
  }

  // One frame with the given keys pressed afresh (Left Shift held when asked).
  int Frame(std::initializer_list<int> keys = {}, bool shiftHeld = false) {
    qvtest::Press(keys);
    if (shiftHeld) SetKeyState(key::LeftShift, true);
    return qvtest::RunFrame(field);
  }
  // Frames with no key until the field answers something else than 3300.
  int RunUntilLeaves(int limit, int* answered) {
    return qvtest::RunUntilLeaves(field, statekey::Field, limit, answered);
  }

  // Adds a sequence file to the main character's group.
  void AddSequence(const std::string& file, const std::vector<std::string>& lines) {
    const std::string s = std::string(kScenario) + "/SequenceFile/";
    extraFiles_.push_back(file);
    std::vector<std::string> list = {"Hero.txt", "Story.txt", "Leave.txt"};
    list.insert(list.end(), extraFiles_.begin(), extraFiles_.end());
    list.push_back("<delim>");
    world.WriteText(s + "SequenceFileList.txt", list);
    world.WriteText(s + file, lines);
  }

  StateBase* Current() const { return field.CurrentSubState(); }
  StateBase* SubState(int key) { return field.Table().Find(key); }

  qvtest::ScreenWorld world;
  gStateField field{MakeFieldPauseState};

 private:
  std::vector<std::string> extraFiles_;

  void WriteScenario() {
    const std::string s = std::string(kScenario) + "/";
    world.WriteText(s + "SequenceFile/SequenceFileList.txt", {"Hero.txt", "Story.txt", "Leave.txt", "<delim>"});
    world.WriteText(s + "SequenceFile/Hero.txt",
                    {"[DataType]", "ObjectData", "[ObjectID]", "0", "[ObjectName]", "ユウ", "[NameColor]", "ffffff",
                     "[InitPos]", "0,9,9", "[VisibleGraphic]", "true", "[Collision]", "true", "[ExpandRange]",
                     "0,0,0,0", "[CharaChipList]", "0,Chara/hero.png"});
    std::vector<std::string> story = StoryScript();
    world.WriteText(s + "SequenceFile/Story.txt", story);
    world.WriteText(s + "SequenceFile/Leave.txt",
                    {"[DataType]", "SeqData", "[SeqName]", "leave", "[Attribute]", "parallel", "[ActivateCondition]",
                     "var9==1", "[Processing]", "<var>,var9=0", "<title>"});

    // A map of grass with a stone path; chip set 1 has four tiles.
    world.WriteText(s + "MapData/MapDataList.txt", {"town.txt"});
    world.WriteText(s + "MapData/town.txt", {"[MapID]", "0", "[MapName]", "町", "[MapSize]", "12,10", "[LayerDataList]",
                                             "0,ground.csv,1", "[BlockData]", "block.csv"});
    std::vector<std::string> ground, block;
    for (int r = 0; r < 10; ++r) {
      std::string row;
      for (int c = 0; c < 12; ++c)
        row += (c ? "," : "") + std::to_string(r == 5 ? 1 : (c == 5 ? 2 : ((r + c) % 7 == 0 ? 3 : 0)));
      ground.push_back(row);
    }
    std::string freeRow = "0";
    for (int c = 1; c < 24; ++c) freeRow += ",0";
    block.assign(20, freeRow);
    world.WriteText(s + "MapData/ground.csv", ground);
    world.WriteText(s + "MapData/block.csv", block);
    world.WriteText(s + "MapChip/MapChipList.txt", {"1,chips.png,4,1"});
    const std::string dir = world.Path(s);
    for (const char* sub : {"Chara", "ScenarioData"}) std::filesystem::create_directories(dir + sub);
    qvtest::WritePng(dir + "MapChip/chips.png", 256, 64, [](int x, int y) -> std::uint32_t {
      const int tile = x / 64, tx = x % 64, ty = y % 64;
      const bool edge = tx == 0 || ty == 0;
      switch (tile) {
        case 0: return ((tx * 7 + ty * 13) % 23 == 0) ? 0xFF4E7A3A : (edge ? 0xFF3F6A30 : 0xFF47733A);
        case 1: return edge ? 0xFF7F776A : 0xFF9A9282;
        case 2: return edge ? 0xFF7F776A : 0xFF8E8676;
        default: return ((tx - 32) * (tx - 32) + (ty - 32) * (ty - 32) < 300) ? 0xFF2F5A2A : 0xFF47733A;
      }
    });
    // The hero: a simple figure in every one of the 12 frames.
    qvtest::WritePng(dir + "Chara/hero.png", 192, 384, [](int x, int y) -> std::uint32_t {
      const int fx = x % 64, fy = y % 96;
      const int dx = fx - 32;
      if (fy >= 22 && fy < 46 && dx * dx + (fy - 34) * (fy - 34) < 144) return 0xFFF2D3B1;  // head
      if (fy >= 46 && fy < 84 && dx > -13 && dx < 13) return 0xFF3A5C9A;                    // coat
      if (fy >= 84 && fy < 94 && ((dx > -10 && dx < -2) || (dx > 2 && dx < 10))) return 0xFF2A2A33;
      return 0x00000000;
    });
    // The urine gauge's pictures.
    world.WriteText(s + "StatusFile/ImageData/StatusFileInfo.txt",
                    {"[Volume]", "0,g0.png", "40,g40.png", "70,g70.png", "[Animation]", "1,drops.png,2"});
    for (const auto& [name, fill] :
         std::vector<std::pair<std::string, int>>{{"g0.png", 0}, {"g40.png", 40}, {"g70.png", 70}}) {
      const int level = fill;
      qvtest::WritePng(dir + "StatusFile/ImageData/" + name, 96, 115, [level](int x, int y) -> std::uint32_t {
        const int cx = x - 48;
        if (y < 10 || y > 108 || cx < -30 || cx > 30) return 0;
        const bool wall = cx < -26 || cx > 26 || y > 104;
        if (wall) return 0xFFE8EEF5;
        const int top = 104 - 94 * level / 100;
        return y >= top ? 0xFFE9C84A : 0x40FFFFFF;
      });
    }
    qvtest::WritePng(dir + "StatusFile/ImageData/drops.png", 320, 192,
                     [](int x, int y) { return (x + y) % 40 < 3 ? 0xFFAACCFFu : 0u; });
    qvtest::WritePng(dir + "ScenarioData/Branch.png", 508, 148, [](int x, int y) -> std::uint32_t {
      if (y > 60 && y < 64 && x > 40 && x < 300) return 0xFFB0A080;
      return 0x00000000;
    });

    world.WriteText(s + "Sound/SoundFileList.txt", {"1,bell.wav"});
    qvtest::WriteWav(dir + "Sound/bell.wav", 3000);
  }
};

}  // namespace qvtest
