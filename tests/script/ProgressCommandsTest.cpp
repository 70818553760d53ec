// The progress commands: section markers, photo unlocks and the request to
// end the viewing.
#include <gtest/gtest.h>

#include "script/ProgressCommands.h"
#include "support/CommandFixture.h"

using namespace qvtest;

namespace {

using Lines = std::vector<std::string>;
using Ids = std::vector<int>;

using ProgressCommands = CommandFixture;

TEST_F(ProgressCommands, FactoriesTakeTheirLinesOnly) {
  struct Case {
    Lines fields;
    Lines made;
  } cases[] = {
      {{"<mark>", "3"}, {"mark(3)"}},
      {{"<mark>", "x"}, {"mark(0)"}},
      {{"<mark>"}, {}},
      {{"<mark>", "3", "4"}, {}},
      {{"<unlock_img>", "35"}, {"unlock(35)"}},
      {{"<unlock_img>", "35", ""}, {}},
      {{"<title>"}, {"title"}},
      {{"<title>", "x"}, {}},
      // "<title>" with a field after it builds nothing; "<mark>" in the same
      // field 0 takes the line.
      {{"<title><mark>", "3"}, {"mark(3)"}},
      {{"title"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields[0] + " n=" + std::to_string(c.fields.size()));
    EXPECT_EQ(CommandsFor(c.fields), c.made);
  }
}

TEST_F(ProgressCommands, MarkersRecordEveryRun) {
  fieldManager.lastMarker = -1;
  AutoSkipMarkerCommand three(3);
  AutoSkipMarkerCommand five(5);
  EXPECT_FALSE(three.blocking);
  EXPECT_TRUE(three.Update());
  EXPECT_TRUE(fieldManager.markerReached);
  EXPECT_EQ(fieldManager.lastMarker, 3);
  EXPECT_TRUE(five.Update());
  EXPECT_TRUE(three.Update());  // no state of its own: it acts again
  EXPECT_EQ(fieldManager.lastMarker, 3);
  EXPECT_EQ(fieldManager.reachedSections, (Ids{3, 5, 3}));
  EXPECT_EQ(fieldManager.excludedSections, (Ids{3, 5, 3}));
  three.Reset();  // nothing to reset
  EXPECT_EQ(fieldManager.reachedSections.size(), 3u);
}

TEST_F(ProgressCommands, UnlocksAndTheReturnRequest) {
  UnlockImageCommand photo(35);
  EXPECT_TRUE(photo.Update());
  EXPECT_TRUE(photo.Update());
  EXPECT_EQ(fieldManager.unlockedPhotos, (Ids{35, 35}));
  EXPECT_TRUE(fieldManager.reachedSections.empty());

  EXPECT_FALSE(fieldManager.returnRequested);
  ReturnTitleCommand title;
  EXPECT_TRUE(title.Update());
  EXPECT_TRUE(fieldManager.returnRequested);
}

TEST_F(ProgressCommands, AllThreeRunInTheFrameTheyAreFetched) {
  Sequence s = CompileScript({"<mark>,2", "<unlock_img>,35", "<title>", "<mark>,3"});
  PrepareSequence(s, nullptr);
  s.parallel = 1;
  bool serial = false;
  RunSequenceStep(s, serial);
  EXPECT_EQ(fieldManager.reachedSections, (Ids{2, 3}));
  EXPECT_EQ(fieldManager.unlockedPhotos, (Ids{35}));
  EXPECT_TRUE(fieldManager.returnRequested);
  EXPECT_EQ(fieldManager.lastMarker, 3);
  EXPECT_FALSE(s.running);  // the block ended in the same frame
}

}  // namespace
