// Text files over the size bound: each reader of a scenario's text files
// handles one exactly as a file that does not open, and reads one of exactly
// the bound as before.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "field/FieldManager.h"
#include "field/ResourceLoading.h"
#include "framework/Music.h"
#include "framework/TextData.h"
#include "script/PictureLayers.h"
#include "shell/ScenarioCatalogue.h"
#include "support/ScreenWorld.h"

using namespace qvtest;

namespace {

// The lines, CR LF after each, followed by comment lines (each of at most
// 2047 characters, so none is cut into a data line) up to `bytes` in all.
std::string PaddedTo(const std::vector<std::string>& lines, std::int64_t bytes) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  std::int64_t left = bytes - static_cast<std::int64_t>(text.size());
  while (left > 0) {
    std::int64_t n = std::min<std::int64_t>(left, 2049);
    if (left - n > 0 && left - n < 4) n = left - 4;  // leave room for a last "//" line
    text += "//" + std::string(static_cast<std::size_t>(n - 4), 'x') + "\r\n";
    left -= n;
  }
  return text;
}

TEST(TextBounds, PaddingMakesFilesOfTheExactSize) {
  for (std::int64_t bytes : {std::int64_t{40}, std::int64_t{2060}, std::int64_t{2051}, std::int64_t{4099}})
    EXPECT_EQ(static_cast<std::int64_t>(PaddedTo({"[a]", "1,b"}, bytes).size()), bytes);
}

// Each case writes one file of a scenario folder (the others are written
// whole and small) and tells whether the reader took its lines.
TEST(TextBounds, AFileOverTheBoundReadsAsOneThatDoesNotOpen) {
  struct Case {
    const char* file;
    std::vector<std::string> lines;
    std::function<bool(const std::string& folder)> read;
  };
  const std::vector<std::string> objectFile = {"[DataType]", "ObjectData", "[ObjectID]", "4"};
  const Case cases[] = {
      {"ScenarioInfo.txt",
       {"[ScenarioID]", "3"},
       [](const std::string& folder) {
         ScenarioCatalogue catalogue;
         return catalogue.LoadScenarioInfo(folder);
       }},
      {"SequenceFile/SequenceFileList.txt",
       {"o.txt", "<delim>"},
       [](const std::string& folder) {
         fieldManager.objects.clear();
         LoadSequenceFiles(folder);
         return fieldManager.objects.count(4) == 1;
       }},
      {"SequenceFile/o.txt", objectFile,
       [](const std::string& folder) {
         fieldManager.objects.clear();
         LoadSequenceFiles(folder);
         return fieldManager.objects.count(4) == 1;
       }},
      {"Picture/PictureList.txt",
       {"1,a.png"},
       [](const std::string& folder) {
         ClearPictureLayers();
         LoadPictures(folder);
         return pictures.count(1) == 1;
       }},
      {"BGM/BGMList.txt",
       {"1,a.mp3"},
       [](const std::string& folder) {
         ResetMusic();
         const std::string bgm = ResourceFolder(folder, "BGM");
         LoadBgmList(ResourceListPath(bgm, "BGMList.txt"), bgm);
         return HasBgm(1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ScreenWorld world;
    const std::string folder = world.Path("Data/ScenarioData/S");
    world.WriteText("Data/ScenarioData/S/ScenarioInfo.txt", {"[ScenarioID]", "3"});
    world.WriteText("Data/ScenarioData/S/SequenceFile/SequenceFileList.txt", {"o.txt", "<delim>"});
    world.WriteText("Data/ScenarioData/S/SequenceFile/o.txt", objectFile);
    const std::string path = "Data/ScenarioData/S/" + std::string(c.file);
    world.WriteBytes(path, PaddedTo(c.lines, kMaxTextFileBytes));
    EXPECT_TRUE(c.read(folder)) << "a file of exactly the bound";
    world.WriteBytes(path, PaddedTo(c.lines, kMaxTextFileBytes + 1));
    EXPECT_FALSE(c.read(folder)) << "a file one byte over the bound";
    // And as a file that does not open at all.
    std::filesystem::remove(world.Path(path));
    EXPECT_FALSE(c.read(folder)) << "no file";
  }
}

// The bound is asked before the file is opened: a file of zeros far over it
// (a sparse one here) costs no reading at all, and leaves what the reader
// fills as a missing file leaves it.
TEST(TextBounds, AHugeFileOfZerosIsNeverRead) {
  ScreenWorld world;
  const std::string folder = world.Path("Data/ScenarioData/S");
  world.WriteText("Data/ScenarioData/S/Picture/PictureList.txt", {"1,a.png"});
  LoadPictures(folder);
  ASSERT_EQ(pictures.count(1), 1u);
  const std::string list = world.Path("Data/ScenarioData/S/Picture/PictureList.txt");
  std::filesystem::resize_file(list, 128ull << 20);
  int lines = 0;
  EXPECT_FALSE(ForEachTextLine(list, [&](const std::string&) { ++lines; }));
  EXPECT_EQ(lines, 0);
  EXPECT_EQ(OpenTextFile(list), 0);
  LoadPictures(folder);
  EXPECT_EQ(pictures.count(1), 1u);  // a list that cannot be read changes nothing
}

}  // namespace
