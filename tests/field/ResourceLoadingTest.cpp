#include <gtest/gtest.h>

#include <filesystem>

#include "field/FieldMap.h"
#include "field/ResourceLoading.h"
#include "framework/Music.h"
#include "platform/Headless.h"
#include "script/Compiler.h"
#include "script/PictureLayers.h"
#include "script/SoundEffects.h"
#include "support/FieldObjects.h"
#include "support/Scratch.h"
#include "support/TestPlatform.h"

using qvtest::Scratch;

namespace {

std::vector<std::string> ObjectFile(int id, const std::string& name) {
  return {"[DataType]", "ObjectData", "[ObjectID]", std::to_string(id), "[ObjectName]", name, "[InitPos]", "0,3,4"};
}

class Resources : public ::testing::Test {
 protected:
  qvtest::HeadlessPlatformGuard guard;
  Scratch dir;
  std::string R() const { return dir.Path() + "/SequenceFile/"; }
};

TEST_F(Resources, ListPathsCarryTwoSlashesBeforeTheListName) {
  EXPECT_EQ(ResourceFolder("Data/ScenarioData/Spring", "SequenceFile"), "Data/ScenarioData/Spring/SequenceFile/");
  EXPECT_EQ(ResourceListPath(ResourceFolder("Data/ScenarioData/Spring", "MapData"), "MapDataList.txt"),
            "Data/ScenarioData/Spring/MapData//MapDataList.txt");
  // The doubled slash opens the file as a single one would.
  dir.Write("SequenceFile/SequenceFileList.txt", {"a.txt", "<delim>"});
  LoadSequenceFileList(ResourceListPath(R(), "SequenceFileList.txt"), R());
  EXPECT_EQ(sequenceFileGroups, (std::vector<SequenceFileGroup>{{R() + "a.txt"}}));
}

TEST_F(Resources, SequenceListGroups) {
  dir.Write("SequenceFile/SequenceFileList.txt",
            {"// objects", "o1.txt", "s1, with comma.txt", "// inside a group", "", "s2.txt", "<delim>", "<delim>",
             "o2.txt", " <delim>", "<delim> ", " //x.txt", "<delim>", "unclosed.txt"});
  LoadSequenceFileList(dir / "SequenceFile//SequenceFileList.txt", "R/");
  EXPECT_EQ(sequenceFileGroups,
            (std::vector<SequenceFileGroup>{{"R/o1.txt", "R/s1, with comma.txt", "R/s2.txt"},
                                            {},
                                            {"R/o2.txt", "R/ <delim>", "R/<delim> ", "R/ //x.txt"}}));
}

// Each listed file is opened at every entry: a list naming more files than
// any scenario has (the same or missing ones, over and over) yields no group,
// as one that does not open, instead of holding the entry for minutes. Empty
// groups count as one file each.
TEST_F(Resources, AListNamingMoreFilesThanTheBoundYieldsNoGroup) {
  for (const char* unit : {"a.txt", "<delim>"}) {
    SCOPED_TRACE(unit);
    std::vector<std::string> lines(kMaxListedScriptFiles, unit);
    if (std::string(unit) != "<delim>") lines.push_back("<delim>");
    dir.Write("SequenceFile/SequenceFileList.txt", lines);
    LoadSequenceFileList(R() + "SequenceFileList.txt", R());
    EXPECT_EQ(sequenceFileGroups.size(), std::string(unit) == "<delim>" ? kMaxListedScriptFiles : 1u);
    lines.insert(lines.begin(), unit);
    dir.Write("SequenceFile/SequenceFileList.txt", lines);
    LoadSequenceFileList(R() + "SequenceFileList.txt", R());
    EXPECT_TRUE(sequenceFileGroups.empty());
  }
}

// One entry's compiles are bounded together: once the files read pass the
// entry's bytes, or the items compiled its items, the file that passed and
// every one after it are handled as files that do not open.
TEST_F(Resources, AnEntrysScriptsAreBoundedTogether) {
  auto object = [](int id, std::size_t items) {
    std::vector<std::string> lines = ObjectFile(id, "o");
    lines.push_back("[CharaChipList]");
    for (std::size_t i = 0; i < items; ++i) lines.push_back("1,c.png");
    return lines;
  };
  dir.Write("SequenceFile/SequenceFileList.txt",
            {"a.txt", "<delim>", "b.txt", "<delim>", "c.txt", "<delim>", "d.txt", "<delim>"});
  dir.Write("SequenceFile/a.txt", object(1, 30));
  dir.Write("SequenceFile/b.txt", object(2, 30));
  dir.Write("SequenceFile/c.txt", object(3, 50));
  dir.Write("SequenceFile/d.txt", object(4, 0));
  auto compiled = [&] {
    fieldManager.objects.clear();
    LoadSequenceFiles(dir.Path());
    std::vector<int> ids;
    for (int id = 1; id <= 4; ++id)
      if (fieldManager.objects.count(id)) ids.push_back(id);
    return ids;
  };
  const std::int64_t a = static_cast<std::int64_t>(std::filesystem::file_size(dir / "SequenceFile/a.txt"));
  const std::int64_t b = static_cast<std::int64_t>(std::filesystem::file_size(dir / "SequenceFile/b.txt"));
  struct Limits {  // the program's limits again after the test
    ~Limits() {
      scriptCompiler.entryItemLimit = kMaxCompiledItemsPerEntry;
      scriptCompiler.entryByteLimit = kMaxScriptBytesPerEntry;
    }
  } limits;
  EXPECT_EQ(compiled(), (std::vector<int>{1, 2, 3, 4}));
  scriptCompiler.entryItemLimit = 60;  // a and b reach it; c passes it
  EXPECT_EQ(compiled(), (std::vector<int>{1, 2}));
  scriptCompiler.entryItemLimit = kMaxCompiledItemsPerEntry;
  scriptCompiler.entryByteLimit = a + b;  // the same with the bytes
  EXPECT_EQ(compiled(), (std::vector<int>{1, 2}));
}

TEST_F(Resources, EveryGroupIsCompiledIntoTheObjectsEachTimeTheListIsRead) {
  dir.Write("SequenceFile/SequenceFileList.txt", {"a.txt", "<delim>", "b.txt", "<delim>"});
  dir.Write("SequenceFile/a.txt", ObjectFile(5, "Mika"));
  dir.Write("SequenceFile/b.txt", ObjectFile(6, "Ren"));
  LoadSequenceFiles(dir.Path());
  ASSERT_EQ(fieldManager.objects.size(), 2u);
  EXPECT_EQ(fieldManager.objects.at(5).name, "Mika");
  EXPECT_EQ(fieldManager.objects.at(6).initialY, 4);

  dir.Write("SequenceFile/a.txt", ObjectFile(5, "Mika, again"));
  fieldManager.objects.clear();
  LoadSequenceFiles(dir.Path());
  EXPECT_EQ(fieldManager.objects.at(5).name, "Mika, again");
}

TEST_F(Resources, MissingListCompilesNoGroupOfTheScenarioBefore) {
  dir.Write("SequenceFile/SequenceFileList.txt", {"a.txt", "<delim>"});
  dir.Write("SequenceFile/a.txt", ObjectFile(5, "Mika"));
  LoadSequenceFiles(dir.Path());
  ASSERT_EQ(fieldManager.objects.size(), 1u);

  Scratch other;  // a scenario whose folder has no list
  fieldManager.objects.clear();
  LoadSequenceFiles(other.Path());
  EXPECT_TRUE(sequenceFileGroups.empty());
  EXPECT_TRUE(fieldManager.objects.empty());
}

TEST_F(Resources, ScenarioListsAreReadInOrder) {
  // Scripts, maps, chip sheets, pictures, music, sound effects: image and
  // sound handles are handed out in increasing numbers, so their order tells
  // the reading order.
  dir.Write("SequenceFile/SequenceFileList.txt", {"a.txt", "<delim>"});
  dir.Write("SequenceFile/a.txt", ObjectFile(5, "Mika"));
  dir.Write("MapData/MapDataList.txt", {"m.txt"});
  dir.Write("MapData/m.txt", {"[MapID]", "0", "[MapSize]", "20,15"});
  dir.Write("MapChip/MapChipList.txt", {"0,sheet.png,1,1"});
  dir.WritePng("MapChip/sheet.png", 64, 64);
  dir.Write("Picture/PictureList.txt", {"1,p.png"});
  dir.WritePng("Picture/p.png", 8, 8);
  dir.Write("BGM/BGMList.txt", {"1,m.wav"});
  dir.WriteWav("BGM/m.wav");
  dir.Write("Sound/SoundFileList.txt", {"3,s.wav"});
  dir.WriteWav("Sound/s.wav");
  fieldManager.scenarioFolder = dir.Path();
  LoadScenarioResources();

  EXPECT_EQ(fieldManager.objects.count(5), 1u);
  ASSERT_EQ(fieldMaps.count(0), 1u);
  EXPECT_EQ(fieldMaps.at(0).width, 20);
  const ImageHandle chip = chipSets.at(0).cells[0];
  ASSERT_EQ(pictures.count(1), 1u);
  const ImageHandle picture = pictures.at(1)->image;  // loaded with its list, between the chips and the music
  ASSERT_EQ(scenarioBgm.tracks.count(1), 1u);
  const SoundHandle music = scenarioBgm.tracks.at(1);
  EXPECT_EQ(headless::PathOf(chip), dir.Path() + "/MapChip/sheet.png");
  EXPECT_EQ(headless::PathOf(picture), dir.Path() + "/Picture/p.png");
  EXPECT_EQ(headless::PathOf(music), dir.Path() + "/BGM/m.wav");
  EXPECT_LT(chip, picture);
  EXPECT_LT(picture, music);
  ASSERT_EQ(soundEffects.count(3), 1u);
  EXPECT_EQ(headless::PathOf(soundEffects.at(3)), dir.Path() + "/Sound/s.wav");
  EXPECT_LT(music, soundEffects.at(3));
  pictures.clear();
}

}  // namespace
