/*
 * Tests the global field manager: its defaults, what PrepareFieldManager clears and creates, how
 * choice windows are replaced, how the frame hooks sample the fast-forward key, and what
 * ResetFieldManager rebuilds. Each test creates a HeadlessPlatformGuard before it touches
 * fieldManager. ConstructionValues reads fieldManager straight after the guard and expects default
 * values throughout, so the tests rely on every guard starting from that default state.
 */
#include <gtest/gtest.h>

#include "field/FieldManager.h"
#include "framework/Input.h"
#include "framework/SelectWindow.h"
#include "platform/Headless.h"
#include "script/Blocks.h"
#include "support/Keys.h"
#include "support/TestPlatform.h"

TEST(FieldManager, ConstructionValues) {
  qvtest::HeadlessPlatformGuard guard;
  const StateFieldManager& m = fieldManager;
  EXPECT_TRUE(m.objects.empty());
  EXPECT_EQ(m.objects.max_load_factor(), 1.0f);
  EXPECT_GE(m.objects.bucket_count(), 8u);
  for (const auto& row : m.rowBuckets) EXPECT_TRUE(row.empty());
  EXPECT_EQ(m.charaMessageWindow, nullptr);
  EXPECT_EQ(m.systemMessageWindow, nullptr);
  EXPECT_EQ(m.selectWindow, nullptr);
  EXPECT_EQ(m.statusWindow, nullptr);
  // A new manager carries three frame hooks; ResetGivesANewManager clears them and expects the
  // same three back after the reset.
  EXPECT_EQ(m.frameHooks.size(), 3u);
  EXPECT_EQ(m.mainObjectId, 0);
  EXPECT_EQ(m.currentFieldKey, 0);
  EXPECT_EQ(m.currentMapId, 0);
  EXPECT_EQ(m.lastMarker, 0);
  EXPECT_FALSE(m.returnRequested);
  EXPECT_FALSE(m.flash.active);
  EXPECT_FALSE(m.flash.visible);
  EXPECT_FALSE(m.flash.rising);
  EXPECT_EQ(m.flash.alpha, 0);
  EXPECT_EQ(m.flash.step, 64);
  EXPECT_EQ(m.flash.speed, 1);
  EXPECT_EQ(m.flashImage, 0);
  EXPECT_TRUE(m.scenarioFolder.empty());
  EXPECT_TRUE(m.costumeMap.empty());
  // episodeCostumeId is a global outside the manager, yet it belongs to the same default state and
  // ResetFieldManager zeroes it too.
  EXPECT_EQ(episodeCostumeId, 0);
}

TEST(FieldManager, StartUpPreparationMakesTheWindowsAndTheSheet) {
  qvtest::HeadlessPlatformGuard guard;
  fieldManager.scenarioId = 12;
  fieldManager.costumeId = 2;
  fieldManager.photoCostumeId = 3;
  fieldManager.startSection = 4;
  fieldManager.mainObjectId = 9;
  fieldManager.sectionCursorMemory = 5;
  fieldManager.scenarioFolder = "Data/ScenarioData\\Spring";
  // Preparation zeroes the scenario, costume, photo costume, start section and main object ids,
  // but keeps scenarioFolder and sectionCursorMemory as they were.
  PrepareFieldManager();
  EXPECT_EQ(fieldManager.scenarioId, 0);
  EXPECT_EQ(fieldManager.costumeId, 0);
  EXPECT_EQ(fieldManager.photoCostumeId, 0);
  EXPECT_EQ(fieldManager.startSection, 0);
  EXPECT_EQ(fieldManager.mainObjectId, 0);
  EXPECT_EQ(fieldManager.sectionCursorMemory, 5);  // not part of the preparation
  EXPECT_EQ(fieldManager.scenarioFolder, "Data/ScenarioData\\Spring");
  ASSERT_NE(fieldManager.charaMessageWindow, nullptr);
  ASSERT_NE(fieldManager.systemMessageWindow, nullptr);
  EXPECT_EQ(fieldManager.charaMessageWindow->window->x, 127);
  EXPECT_EQ(fieldManager.systemMessageWindow->window->x, 0);
  // The dim sheet is loaded from this fixed path and has the full 640 x 480 size.
  EXPECT_EQ(headless::PathOf(fieldManager.dimSheetImage), "Data/SystemFiles/BlackWindow.png");
  int w = 0, h = 0;
  GetImageSize(fieldManager.dimSheetImage, &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
}

// The field manager keeps a decided choice's window, hidden, until the next
// choice replaces it: the new choice shows its own options in a fresh window,
// and nothing of the old one's answer carries over.
TEST(FieldManager, ANewChoiceReplacesTheWindowTheLastOneLeft) {
  qvtest::HeadlessPlatformGuard guard;
  // Each frame presses only the key it is given and latches it, releasing the other; frame(0)
  // releases both.
  auto frame = [](int pressed) {
    for (int k : {key::Down, key::Return}) {
      qvtest::SetKeyState(k, k == pressed);
      if (k == pressed) qvtest::LatchKey(k);
    }
  };
  SelectWindowCommand first({"a", "b"}, {1, 2}, {});
  // The third list marks option index 2 as disabled, as the check on enabled below shows.
  SelectWindowCommand second({"c", "d", "e"}, {3, 4, 5}, {2});
  frame(0);
  EXPECT_FALSE(first.Update());
  frame(key::Down);
  EXPECT_FALSE(first.Update());
  frame(key::Return);
  ASSERT_TRUE(first.Update());
  ASSERT_NE(fieldManager.selectWindow, nullptr);
  EXPECT_EQ(fieldManager.selectWindow->items, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(fieldManager.selectWindow->visible, 0);  // kept, hidden
  // Down moved the cursor from "a" to "b", so the decision yields the block paired with "b", which
  // is 2.
  EXPECT_EQ(first.NextBlock(), 2);

  frame(0);
  // The second command's first update, with no key down, already swaps in its own window and stays
  // undecided.
  EXPECT_FALSE(second.Update());
  ASSERT_NE(fieldManager.selectWindow, nullptr);
  const SelectWindow& now = *fieldManager.selectWindow;
  EXPECT_EQ(now.items, (std::vector<std::string>{"c", "d", "e"}));
  EXPECT_EQ(now.enabled, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(now.cursor, 0);
  EXPECT_EQ(now.decided, 0);
  EXPECT_EQ(now.visible, 1);
  frame(key::Return);
  ASSERT_TRUE(second.Update());
  // The cursor never left index 0, so Return picks "c" and its block 3.
  EXPECT_EQ(second.NextBlock(), 3);
}

TEST(FieldManager, FastForwardKeyIsSampledByTheHooks) {
  qvtest::HeadlessPlatformGuard guard;
  qvtest::SetKeyState(key::LeftShift, true);
  fieldManager.RunFrameHooks();
  EXPECT_TRUE(fieldManager.fastForward);
  qvtest::SetKeyState(key::LeftShift, false);
  // The flag follows the key on every run of the hooks, so releasing LeftShift clears it; it does
  // not stay set.
  fieldManager.RunFrameHooks();
  EXPECT_FALSE(fieldManager.fastForward);
}

TEST(FieldManager, ResetGivesANewManager) {
  qvtest::HeadlessPlatformGuard guard;
  PrepareFieldManager();
  fieldManager.reachedSections = {1, 2};
  // Clearing the hooks first shows that the reset rebuilds them rather than keeping the old list.
  fieldManager.frameHooks.clear();
  episodeCostumeId = 3;
  ResetFieldManager();
  EXPECT_TRUE(fieldManager.reachedSections.empty());
  EXPECT_EQ(fieldManager.charaMessageWindow, nullptr);
  EXPECT_EQ(fieldManager.frameHooks.size(), 3u);
  EXPECT_EQ(episodeCostumeId, 0);
  qvtest::SetKeyState(key::LeftShift, true);
  fieldManager.RunFrameHooks();  // the hooks act on the new manager
  EXPECT_TRUE(fieldManager.fastForward);
}
