// The scenario catalogue: "ScenarioInfo.txt" sections, the version gate, the
// listing of "Data/ScenarioData" and the tables it fills, and bad data.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <filesystem>

#include "platform/Headless.h"
#include "shell/ScenarioCatalogue.h"
#include "support/DxaPacker.h"
#include "support/ScreenWorld.h"

using namespace qvtest;

namespace {

std::vector<std::string> Info(int id, const std::string& version, std::vector<std::string> more = {}) {
  std::vector<std::string> lines = {"[ScenarioID]", std::to_string(id)};
  if (!version.empty()) {
    lines.push_back("[Version]");
    lines.push_back(version);
  }
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

TEST(Catalogue, VersionGateAcceptsAtMostOnePointZeroPointZero) {
  ScreenWorld world;
  struct Case {
    const char* line;
    bool accepted;
  };
  const Case cases[] = {{"1,0,0", true},   {"1,0,1", false}, {"1,1,0", false}, {"2,0,0", false},
                        {"0,99,99", true}, {"1.0.0", false}, {"1,0", false},   {"1,0,0,", true},
                        {"x1,0,0", true},  {"0,0,0", true},  {"-5,7,7", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    world.WriteText("S/ScenarioInfo.txt", Info(4, c.line));
    ScenarioCatalogue catalogue;
    EXPECT_EQ(catalogue.LoadScenarioInfo(world.Path("S")), c.accepted);
  }
  // Without a [Version] section the version stays 0.0.0.
  world.WriteText("S/ScenarioInfo.txt", Info(4, ""));
  ScenarioCatalogue catalogue;
  EXPECT_TRUE(catalogue.LoadScenarioInfo(world.Path("S")));
  EXPECT_EQ(catalogue.infoById.at(4).versionMajor, 0);
}

TEST(Catalogue, ReadsEverySectionOfTheInfoFile) {
  ScreenWorld world;
  world.WriteText("S/ScenarioInfo.txt", {"// a comment",
                                         "[ScenarioID]",
                                         "7",
                                         "[ScenarioName]",
                                         "First name",
                                         "Second name",
                                         "[Version]",
                                         "1,0,0",
                                         "[CharaName]",
                                         "陽菜",
                                         "[ToiletType]",
                                         "xxUNKOyy",
                                         "[Synopsis]",
                                         "50%% of it",
                                         "",
                                         "[CostumeList]",
                                         "5,Dress,dress.png",
                                         "2,Coat,coat.png",
                                         "9,Bad",
                                         "2, Jacket,jacket.png",
                                         "[BranchDepth]",
                                         "3",
                                         "[GallaryData]",
                                         "0,1,t1.png,p1.png",
                                         "1,0,t2.png,p2.png,extra",
                                         "0,1,t3.png,p3.png",
                                         "[Note]",
                                         "1,2,t4.png,p4.png"});
  ScenarioCatalogue catalogue;
  const std::string folder = world.Path("S");
  ASSERT_TRUE(catalogue.LoadScenarioInfo(folder));
  const ScenarioInfo& info = catalogue.infoById.at(7);
  EXPECT_EQ(info.name, "Second name");  // the last line of a section wins
  EXPECT_EQ(info.charaName, "陽菜");
  EXPECT_EQ(info.toiletType, 1);
  EXPECT_EQ(info.synopsis, "50%% of it");
  ASSERT_EQ(info.costumes.size(), 2u);
  EXPECT_EQ(info.costumes.at(2).name, " Jacket");  // fields are not trimmed
  EXPECT_EQ(info.costumes.at(5).imageFile, "dress.png");
  EXPECT_EQ(info.branchDepth, 3);
  ASSERT_EQ(info.gallery.size(), 1u);  // the 5-field line and the line after [Note] are ignored
  EXPECT_EQ(info.gallery.at(0).at(1).thumbnailPath, folder + "/t3.png");
  EXPECT_EQ(info.gallery.at(0).at(1).photoPath, folder + "/p3.png");
  EXPECT_EQ(catalogue.folderById.at(7), folder);
  EXPECT_EQ(catalogue.idBySlot.at(0), 7);
  EXPECT_EQ(info.carouselX, 0);
}

TEST(Catalogue, ToiletTypeTestsForTheStoolKeywordOnly) {
  ScreenWorld world;
  struct Case {
    const char* line;
    int type;
  };
  const Case cases[] = {{"UNKO", 1}, {"xUNKOx", 1}, {"unko", 0}, {"OSHIKKO", 0}, {"", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // An empty line is skipped: the earlier UNKO line stays in force.
    world.WriteText("S/ScenarioInfo.txt", Info(1, "1,0,0", {"[ToiletType]", "UNKO", "[ToiletType]", c.line}));
    ScenarioCatalogue catalogue;
    ASSERT_TRUE(catalogue.LoadScenarioInfo(world.Path("S")));
    EXPECT_EQ(catalogue.infoById.at(1).toiletType, c.type);
  }
}

TEST(Catalogue, ListsDataScenarioDataSortedAndNamesFoldersByDroppingFourCharacters) {
  ScreenWorld world;
  world.AddScenario("Beta", Info(2, "1,0,0"));
  world.AddScenario("Alpha", Info(5, "1,0,0"));
  world.AddScenario("Gamma", Info(1, "2,0,0"));  // refused by the gate
  world.WritePng("Data/ScenarioData/Alpha/ScenarioData/ScenarioImage.png", 10, 10, 0xFF336699);

  const auto entries = ListDirectory("Data/ScenarioData");
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0], "Data/ScenarioData/Alpha");
  EXPECT_EQ(entries[1], "Data/ScenarioData/Alpha.txt");

  ScenarioCatalogue catalogue;
  catalogue.EnumerateScenarios();
  EXPECT_EQ(catalogue.scenarioCount, 2);
  EXPECT_EQ(catalogue.idBySlot.at(0), 5);
  EXPECT_EQ(catalogue.idBySlot.at(1), 2);
  EXPECT_EQ(catalogue.folderById.at(5), "Data/ScenarioData/Alpha");
  EXPECT_EQ(catalogue.infoById.at(2).carouselX, 440);
  EXPECT_EQ(headless::PathOf(catalogue.infoById.at(5).imageHandle),
            "Data/ScenarioData/Alpha/ScenarioData/ScenarioImage.png");
  EXPECT_EQ(catalogue.infoById.at(2).imageHandle, -1);  // no image: the slot stays
}

TEST(Catalogue, EmptyOrMissingDirectoryGivesAnEmptyCatalogue) {
  ScreenWorld world;
  ScenarioCatalogue catalogue;
  catalogue.EnumerateScenarios();
  EXPECT_EQ(catalogue.scenarioCount, 0);
  std::filesystem::remove_all("Data/ScenarioData");
  catalogue.EnumerateScenarios();
  EXPECT_EQ(catalogue.scenarioCount, 0);
  EXPECT_TRUE(ListDirectory("Data/ScenarioData").empty());
}

TEST(Catalogue, SameIdTwiceKeepsTheLaterRecordForBothSlots) {
  ScreenWorld world;
  world.AddScenario("First", Info(3, "1,0,0", {"[ScenarioName]", "first"}));
  world.AddScenario("Second", Info(3, "1,0,0", {"[ScenarioName]", "second"}));
  ScenarioCatalogue catalogue;
  catalogue.EnumerateScenarios();
  EXPECT_EQ(catalogue.scenarioCount, 2);
  EXPECT_EQ(catalogue.infoById.size(), 1u);
  EXPECT_EQ(catalogue.infoById.at(3).name, "second");
  EXPECT_EQ(catalogue.folderById.at(3), "Data/ScenarioData/Second");
  EXPECT_EQ(catalogue.idBySlot.at(0), 3);
  EXPECT_EQ(catalogue.idBySlot.at(1), 3);
}

// Fault mended: ids outside the 62 blocks of the persistent table are refused.
TEST(Catalogue, IdsOutsideThePersistentTableAreRefused) {
  ScreenWorld world;
  for (int id : {-1, 62, 99, INT_MAX}) {
    SCOPED_TRACE(id);
    world.WriteText("S/ScenarioInfo.txt", Info(id, "1,0,0"));
    ScenarioCatalogue catalogue;
    EXPECT_FALSE(catalogue.LoadScenarioInfo(world.Path("S")));
    EXPECT_TRUE(catalogue.infoById.empty());
  }
  world.WriteText("S/ScenarioInfo.txt", Info(61, "1,0,0"));
  ScenarioCatalogue catalogue;
  EXPECT_TRUE(catalogue.LoadScenarioInfo(world.Path("S")));
}

// Fault mended: a file's data lines before its first header do not belong to
// the section the file read before it ended in.
TEST(Catalogue, SectionsDoNotCarryFromOneFileToTheNext) {
  ScreenWorld world;
  world.AddScenario("A", Info(1, "1,0,0", {"[GallaryData]", "0,0,a.png,b.png"}));
  world.AddScenario("B", {"0,3,c.png,d.png", "[ScenarioID]", "2"});
  ScenarioCatalogue catalogue;
  catalogue.EnumerateScenarios();
  ASSERT_EQ(catalogue.scenarioCount, 2);
  EXPECT_TRUE(catalogue.infoById.at(2).gallery.empty());
  EXPECT_EQ(catalogue.infoById.at(1).gallery.at(0).size(), 1u);
}

// Fault mended: an info file that names no id took id 0, and with it the
// record of the real scenario 0, so two cards opened the same scenario.
TEST(Catalogue, AnInfoFileThatNamesNoIdTakesNoSlot) {
  std::string garbage;
  for (int i = 0; i < 700; ++i) garbage += static_cast<char>((i * 37 + 11) % 256);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"Empty", ""},
      {"Garbage", garbage},
      {"LineFeedsOnly", "\n\n\n\n"},
      {"NoIdSection", "[ScenarioName]\nnameless\n[Version]\n1,0,0\n[ToiletType]\nUNKO\n"},
      {"IdHeaderAlone", "[ScenarioName]\nnameless\n[ScenarioID]\n"},
      {"IdWithoutDigits", "[ScenarioID]\nzero\n[ScenarioName]\nnameless\n"},
      {"LastIdLineWithoutDigits", "[ScenarioID]\n4\n-\n"},
  };
  for (const auto& c : cases) {
    for (const char* folder : {"Aa", "Zz"}) {  // listed before and after the real one
      SCOPED_TRACE(std::string(c.name) + " in " + folder);
      ScreenWorld world;
      world.AddScenario("Real", Info(0, "1,0,0", {"[ScenarioName]", "real"}));
      world.WriteBytes(std::string("Data/ScenarioData/") + folder + "/ScenarioInfo.txt", c.bytes);
      world.WriteBytes(std::string("Data/ScenarioData/") + folder + ".dxa", "");
      ScenarioCatalogue catalogue;
      catalogue.EnumerateScenarios();
      EXPECT_EQ(catalogue.scenarioCount, 1);
      EXPECT_EQ(catalogue.idBySlot, (std::map<int, int>{{0, 0}}));
      ASSERT_EQ(catalogue.infoById.size(), 1u);
      EXPECT_EQ(catalogue.infoById.at(0).name, "real");
      EXPECT_EQ(catalogue.folderById.at(0), "Data/ScenarioData/Real");
    }
  }
  // A "0" that is written still names scenario 0.
  ScreenWorld world;
  world.WriteText("S/ScenarioInfo.txt", {"[ScenarioID]", " +0"});
  ScenarioCatalogue catalogue;
  EXPECT_TRUE(catalogue.LoadScenarioInfo(world.Path("S")));
  EXPECT_EQ(catalogue.idBySlot.at(0), 0);
}

TEST(Catalogue, BrokenInfoFilesNeverCrash) {
  ScreenWorld world;
  std::string garbage;
  for (int i = 0; i < 5000; ++i) garbage += static_cast<char>((i * 131 + 7) % 256);
  world.WriteBytes("Data/ScenarioData/Garbage/ScenarioInfo.txt", garbage);
  world.WriteBytes("Data/ScenarioData/Garbage.txt", "");
  world.WriteText("Data/ScenarioData/Long/ScenarioInfo.txt",
                  {"[ScenarioID]", std::string(5000, '9'), "[CostumeList]", std::string(3000, ','), "[GallaryData]",
                   "[", "]", "[[]]"});
  world.WriteBytes("Data/ScenarioData/Long.txt", "");
  world.WriteBytes("Data/ScenarioData/Empty/ScenarioInfo.txt", "");
  world.WriteBytes("Data/ScenarioData/Empty.txt", "");
  world.WriteBytes("Data/ScenarioData/NoInfo.txt", "");  // no folder at all
  ScenarioCatalogue catalogue;
  catalogue.EnumerateScenarios();
  // The empty file names no id and takes no slot; the long id saturates past
  // 61 and is refused. Whatever the garbage decodes to, nothing crashes and
  // every slot names a filed record.
  for (const auto& [slot, id] : catalogue.idBySlot) EXPECT_TRUE(catalogue.infoById.count(id)) << slot;
  EXPECT_FALSE(catalogue.folderById.count(0));
  EXPECT_FALSE(catalogue.folderById.count(INT_MAX));
}

}  // namespace

TEST(Catalogue, AnUnchangedScenarioKeepsItsPictureAcrossEnumerations) {
  ScreenWorld world;
  world.AddScenario("Alpha", Info(5, "1,0,0"));
  const std::string picturePath = "Data/ScenarioData/Alpha/ScenarioData/ScenarioImage.png";
  world.WritePng(picturePath, 10, 10, 0xFF336699);
  // The same scenario packed as an archive, with a picture of its own.
  qvtest::Scratch source("qv_catalogue");
  source.Write("ScenarioInfo.txt", Info(6, "1,0,0"));
  source.WritePng("ScenarioData/ScenarioImage.png", 12, 8, 0xFF993366);
  const std::string archive = world.Path("Data/ScenarioData/Beta.DXA");
  ASSERT_TRUE(qvtest::dxapack::PackDirectory(source.Path(), archive));

  // As the carousel enters again and again: one catalogue, enumerated anew.
  ScenarioCatalogue catalogue;
  auto enumerate = [&] {
    catalogue.scenarioCount = 0;
    catalogue.EnumerateScenarios();
    EXPECT_EQ(catalogue.scenarioCount, 2);
    return std::pair{catalogue.infoById.at(5).imageHandle, catalogue.infoById.at(6).imageHandle};
  };
  const auto [folderImage, archiveImage] = enumerate();
  ASSERT_GT(folderImage, 0);
  ASSERT_GT(archiveImage, 0);
  const int live = headless::LiveImageCount();
  EXPECT_EQ(enumerate(), std::pair(folderImage, archiveImage));
  EXPECT_EQ(headless::LiveImageCount(), live);

  // A picture file or an archive that changed is read again; the old image goes.
  // Written within the same clock tick, the picture's size tells the change;
  // for the archive, a later modification time alone is a change.
  world.WritePng(picturePath, 20, 10, 0xFF336699);
  std::filesystem::last_write_time(archive, std::filesystem::last_write_time(archive) + std::chrono::seconds(2));
  const auto [newFolderImage, newArchiveImage] = enumerate();
  EXPECT_NE(newFolderImage, folderImage);
  EXPECT_NE(newArchiveImage, archiveImage);
  EXPECT_EQ(headless::PathOf(folderImage), "");
  EXPECT_EQ(headless::PathOf(archiveImage), "");
  int w = 0, h = 0;
  GetImageSize(newFolderImage, &w, &h);
  EXPECT_EQ(w, 20);
  GetImageSize(newArchiveImage, &w, &h);
  EXPECT_EQ(w, 12);
  EXPECT_EQ(headless::LiveImageCount(), live);
}
