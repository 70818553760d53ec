// The section graph: requirement groups, node lines by branch depth, titles
// with line breaks, captures, and lines that must be dropped.
#include <gtest/gtest.h>

#include <climits>

#include "field/FieldManager.h"
#include "framework/SectionRecord.h"
#include "platform/Headless.h"
#include "shell/SectionGraph.h"
#include "support/ScreenWorld.h"

using namespace qvtest;

namespace {

TEST(SectionGraph, RequirementGroupsYieldTheirNumbers) {
  struct Case {
    const char* line;
    std::vector<int> values;
  };
  const Case cases[] = {{"{-1}", {-1}},  {"{2}", {2}},   {"{ 3 }", {3}},
                        {"{}", {}},      {"{x}", {}},    {"{1 2}", {1, 2}},
                        {"{--1}", {0}},  {"{{4}}", {4}}, {"a{0},{-1}b,{5}", {0, -1, 5}},
                        {"{1,{2}", {2}}, {"}{3{", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ParseRequirements(c.line), c.values);
  }
}

class SectionGraphFile : public ::testing::Test {
 protected:
  void SetUp() override {
    fieldManager.scenarioFolder = world.Path("S");
    world.WritePng("S/ScenarioData/Capture/cap03.png", 8, 8, 0xFF00FF00);
  }
  void Write(std::vector<std::string> lines) { world.WriteText("S/ScenarioData/NodeData.txt", lines); }
  ScreenWorld world;
};

TEST_F(SectionGraphFile, ReadsANodeLineOfExactlyDepthPlusEightFields) {
  const std::string line = "3,120,40,{0},{-1},Morning\\nat school,cap03.png,7,30,45";
  for (int depth : {1, 2, 3}) {
    SCOPED_TRACE(depth);
    fieldManager.branchDepth = depth;
    Write({"// comment", "", line});
    LoadNodeData();
    if (depth != 2) {
      EXPECT_TRUE(sectionNodes.empty());
      continue;
    }
    ASSERT_EQ(sectionNodes.size(), 1u);
    const SectionNode& n = sectionNodes.at(3);
    EXPECT_EQ(n.x, 120);
    EXPECT_EQ(n.y, 40);
    EXPECT_EQ(n.requirements, (std::vector<int>{0, -1}));
    EXPECT_EQ(n.title, "Morning\nat school");
    EXPECT_EQ(headless::PathOf(n.captureImage), world.Path("S") + "/ScenarioData/Capture/cap03.png");
    EXPECT_EQ(n.hour, 7);
    EXPECT_EQ(n.minute, 30);
    EXPECT_EQ(n.percent, 45);
  }
}

TEST_F(SectionGraphFile, BracesAnywhereCountAndLaterLinesReplaceEarlierOnes) {
  fieldManager.branchDepth = 2;
  Write({"1,10,10,{},{1},Title {5},missing.png,1,2,3", "2,0,0,{0},{1},a,b,c,d,e,f", "1,20,20,{1},{0},Again,x.png,0,0,0",
         "4,5,5,{0},{1},No capture,,0,0,0"});
  LoadNodeData();
  ASSERT_EQ(sectionNodes.size(), 2u);  // the line of 11 fields is dropped
  EXPECT_EQ(sectionNodes.at(1).title, "Again");
  EXPECT_EQ(sectionNodes.at(1).x, 20);
  EXPECT_EQ(sectionNodes.at(4).captureImage, -1);
  Write({"1,10,10,{},{1},Title {5},missing.png,1,2,3"});
  LoadNodeData();
  // "{}" gives nothing, so the second group's entry moves to index 0.
  EXPECT_EQ(sectionNodes.at(1).requirements, (std::vector<int>{1, 5}));
  EXPECT_EQ(sectionNodes.at(1).captureImage, -1);
}

TEST_F(SectionGraphFile, DepthZeroLinesHaveEightFieldsAndNoRequirements) {
  fieldManager.branchDepth = 0;
  Write({"0,1,2,Start,cap03.png,9,5,10"});
  LoadNodeData();
  ASSERT_EQ(sectionNodes.size(), 1u);
  EXPECT_TRUE(sectionNodes.at(0).requirements.empty());
  EXPECT_EQ(sectionNodes.at(0).minute, 5);
}

TEST_F(SectionGraphFile, MissingFileEmptiesTheGraph) {
  fieldManager.branchDepth = 0;
  Write({"0,1,2,Start,cap03.png,9,5,10"});
  LoadNodeData();
  ASSERT_EQ(sectionNodes.size(), 1u);
  fieldManager.scenarioFolder = world.Path("Elsewhere");
  LoadNodeData();
  EXPECT_TRUE(sectionNodes.empty());
}

// Faults mended: a negative or huge branch depth never makes the loader read
// fields a line does not have, and sections outside the 32 bits of the
// persistent table are not offered.
TEST_F(SectionGraphFile, BadDepthsAndSectionIdsAreSafe) {
  for (int depth : {-1, -7, -8, -100, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(depth);
    fieldManager.branchDepth = depth;
    Write({"1", "1,2", "1,2,3,4,5", "0,1,2,Start,cap03.png,9,5,10", std::string(3000, ',') + "x"});
    LoadNodeData();
    // A negative depth reads as none: the 8-field line is the one node.
    EXPECT_EQ(sectionNodes.size(), depth < 0 ? 1u : 0u);
  }
  fieldManager.branchDepth = 0;
  Write({"-1,0,0,a,b,0,0,0", "32,0,0,a,b,0,0,0", "31,0,0,a,b,0,0,0", "99999999999,0,0,a,b,0,0,0"});
  LoadNodeData();
  ASSERT_EQ(sectionNodes.size(), 1u);
  EXPECT_TRUE(sectionNodes.count(31));
}

// A later line for an id replaces the node, so a file repeating a node line
// for megabytes decodes the capture of the node that stays, once, and not a
// capture per line.
TEST_F(SectionGraphFile, ARepeatedNodeDecodesItsCaptureOnce) {
  fieldManager.branchDepth = 0;
  world.WritePng("S/ScenarioData/Capture/cap04.png", 8, 8, 0xFF0000FF);
  std::vector<std::string> lines(200, "3,1,2,Again,cap04.png,9,5,10");
  lines.push_back("5,1,2,Other,cap04.png,9,5,10");
  lines.push_back("3,7,2,Last,cap03.png,9,5,10");
  Write(lines);
  const int before = headless::MainThreadImageDecodes();
  LoadNodeData();
  EXPECT_EQ(headless::MainThreadImageDecodes() - before, 2);
  ASSERT_EQ(sectionNodes.size(), 2u);
  EXPECT_EQ(sectionNodes.at(3).title, "Last");
  EXPECT_EQ(sectionNodes.at(3).x, 7);
  EXPECT_EQ(headless::PathOf(sectionNodes.at(3).captureImage), world.Path("S") + "/ScenarioData/Capture/cap03.png");
  EXPECT_EQ(headless::PathOf(sectionNodes.at(5).captureImage), world.Path("S") + "/ScenarioData/Capture/cap04.png");
}

}  // namespace
