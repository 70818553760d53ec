// Map lists over the file access: a list from the disk or from an archive
// that names files outside Data.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "field/FieldMap.h"
#include "support/DxaPacker.h"
#include "support/FileAccessFixture.h"

using namespace qvtest;

namespace {

using qvtest::dxapack::Storage;

class OverlayTest : public FileAccessTest {
 protected:
  void SetUp() override {
    FileAccessTest::SetUp();
    chdir(dir.path().c_str());
  }
};

// A scenario whose map list names files outside Data loads none of them; its
// own map loads.
TEST_F(OverlayTest, ScenarioListNamingFilesOutsideDataLoadsNothingFromThere) {
  const std::vector<std::string> map1 = {"[MapID]", "1", "[MapSize]", "20,20"};
  const std::vector<std::string> map2 = {"[MapID]", "2", "[MapSize]", "20,20"};
  const std::vector<std::string> map3 = {"[MapID]", "3", "[MapSize]", "20,20"};
  auto join = [](const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
  };
  dir.Write("outside.txt", join(map2));
  qvtest::dxapack::PackToFile({{"m.txt", join(map3), Storage::Raw}}, {}, dir / "Out.DXA");
  const std::string list = join({"ok.txt", "../../../../outside.txt", "../../../../Out/m.txt"});
  for (bool archived : {false, true}) {
    SCOPED_TRACE(archived ? "scenario archive" : "scenario folder");
    if (archived) {
      std::filesystem::remove_all(dir / "Data/ScenarioData/S");
      qvtest::dxapack::PackToFile(
          {{"MapData/MapDataList.txt", list, Storage::Lz}, {"MapData/ok.txt", join(map1), Storage::Raw}}, {},
          dir / "Data/ScenarioData/S.DXA");
      ForgetArchiveProbes();  // as entering the carousel does
    } else {
      dir.Write("Data/ScenarioData/S/MapData/MapDataList.txt", list);
      dir.Write("Data/ScenarioData/S/MapData/ok.txt", join(map1));
    }
    LoadMapDataFiles("Data/ScenarioData/S");
    ASSERT_EQ(mapDataFilePaths.size(), 3u);  // the list itself was read
    EXPECT_EQ(fieldMaps.size(), 1u);
    EXPECT_EQ(fieldMaps.count(1), 1u);
  }
  ResetFieldMaps();
}

}  // namespace
