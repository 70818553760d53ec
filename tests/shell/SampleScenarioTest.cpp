// The shipped sample scenario: its archive serves the same bytes as the
// folder it was packed from, and the catalogue and the section graph read it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "field/FieldManager.h"
#include "fileaccess/ArchiveAccess.h"
#include "fileaccess/FileAccess.h"
#include "platform/Headless.h"
#include "shell/ScenarioCatalogue.h"
#include "shell/SectionGraph.h"
#include "support/TestPlatform.h"

namespace fs = std::filesystem;

namespace {

std::string ReadThroughFileAccess(const std::string& path) {
  std::string bytes;
  FileHandle h = OpenFileHandle(path.c_str(), 0);
  if (h == 0) return "<not served>";
  char buffer[4096];
  int n;
  while ((n = ReadFileBytes(buffer, sizeof buffer, h)) > 0) bytes.append(buffer, n);
  CloseFileHandle(h);
  return bytes;
}

TEST(SampleScenario, ArchiveServesEveryFileOfTheSourceFolder) {
  qvtest::HeadlessPlatformGuard platform;
  SetArchiveKey(QUILLVARN_ARCHIVE_KEY);
  ASSERT_TRUE(fs::exists("Data/ScenarioData/RainyAfternoon.DXA"));
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator("scenarios/RainyAfternoon")) {
    if (!e.is_regular_file()) continue;
    const std::string rel = fs::relative(e.path(), "scenarios/RainyAfternoon").generic_string();
    std::ifstream in(e.path(), std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(in)), {});
    const std::string served = ReadThroughFileAccess("Data/ScenarioData/RainyAfternoon/" + rel);
    EXPECT_EQ(served.size(), expected.size()) << rel;
    EXPECT_TRUE(served == expected) << rel;
    ++files;
  }
  EXPECT_GT(files, 30);
}

TEST(SampleScenario, CatalogueAndSectionGraphReadTheArchive) {
  qvtest::HeadlessPlatformGuard platform;
  SetArchiveKey(QUILLVARN_ARCHIVE_KEY);
  ScenarioCatalogue catalogue;
  catalogue.EnumerateScenarios();
  ASSERT_EQ(catalogue.scenarioCount, 1);
  const ScenarioInfo& info = catalogue.infoById.at(0);
  EXPECT_EQ(info.name, "雨宿りの午後");
  EXPECT_EQ(info.charaName, "陽菜");
  EXPECT_EQ(info.toiletType, 0);
  EXPECT_EQ(info.branchDepth, 2);
  ASSERT_EQ(info.costumes.size(), 3u);
  EXPECT_EQ(info.costumes.at(1).name, "パーカー");
  ASSERT_EQ(info.gallery.size(), 3u);
  EXPECT_EQ(info.gallery.at(2).size(), 8u);
  EXPECT_GT(info.imageHandle, 0);
  EXPECT_EQ(catalogue.folderById.at(0), "Data/ScenarioData/RainyAfternoon");

  fieldManager.scenarioFolder = catalogue.folderById.at(0);
  fieldManager.branchDepth = info.branchDepth;
  LoadNodeData();
  ASSERT_EQ(sectionNodes.size(), 8u);
  for (const auto& [id, node] : sectionNodes) {
    SCOPED_TRACE(id);
    EXPECT_EQ(node.requirements.size(), 2u);
    EXPECT_GT(node.captureImage, 0);
    EXPECT_NE(node.title.find('\n'), std::string::npos);
  }
  // A section that can be a start section names a real option for every
  // choice met before it.
  EXPECT_EQ(sectionNodes.at(7).requirements, (std::vector<int>{0, 0}));

  // Across, the graph is a time line: every node stands at its clock, on one
  // scale from the first section to the last (within a pixel of rounding).
  const SectionNode& first = sectionNodes.at(0);
  const SectionNode& last = sectionNodes.at(7);
  auto minutes = [](const SectionNode& n) { return n.hour * 60 + n.minute; };
  ASSERT_GT(minutes(last), minutes(first));
  const double pixelsPerMinute = double(last.x - first.x) / (minutes(last) - minutes(first));
  EXPECT_GT(pixelsPerMinute, 0);
  for (const auto& [id, node] : sectionNodes) {
    SCOPED_TRACE(id);
    EXPECT_NEAR(node.x, first.x + (minutes(node) - minutes(first)) * pixelsPerMinute, 1.0);
  }
}

}  // namespace
