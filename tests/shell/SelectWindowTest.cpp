/*
 * Tests of the selection window and its callers: how it is built from its table values, how the
 * cursor wraps and skips disabled items, what one Draw records and in what order, how the shared
 * menu cursor-key handler moves a window and plays its sound, and how a dialog message is drawn.
 * Each test holds a HeadlessPlatformGuard so that images load to handles and draws and sounds are
 * recorded in lists the test can read. The lists are cleared just before the step under test, so
 * the first record of interest is at index 0.
 */
#include <gtest/gtest.h>

#include "framework/DialogBox.h"
#include "framework/Fonts.h"
#include "framework/SelectWindow.h"
#include "framework/UiSounds.h"
#include "platform/Headless.h"
#include "support/Draws.h"
#include "support/FontFiles.h"
#include "support/Keys.h"
#include "support/Scratch.h"
#include "support/TestPlatform.h"

using qvtest::HoldKeys;

namespace {

// Records the cursor after each move, so a whole wrap sequence can be compared as one list.
std::vector<int> Walk(SelectWindow& w, bool next, int moves) {
  std::vector<int> seen;
  for (int i = 0; i < moves; ++i) {
    if (next) w.SelectNext();
    else w.SelectPrevious();
    seen.push_back(w.cursor);
  }
  return seen;
}

using qvtest::TextDraws;

// A new frame: every key up (so the latches are set), then the given keys down.
void Press(std::initializer_list<int> keys) {
  // All keys are released first and each menu key is queried while up. This arms its latch, so the
  // press that follows counts as new. The MenuKeys test shows that a key not released in between
  // gives no second move.
  HoldKeys({});
  for (int k : {key::Up, key::Down, key::Return, key::Escape}) KeyTriggered(k);
  HoldKeys(keys);
}

}  // namespace

TEST(SelectWindow, MadeAsTheTableSays) {
  qvtest::HeadlessPlatformGuard guard;
  SelectWindow w({"閲覧開始", "終了"}, "Data/SystemFiles/TitleSelectionWindow.png", 420, 340);
  // Both handles must be positive, meaning the images loaded. The cursor image comes from a fixed
  // path that does not depend on the window image argument.
  EXPECT_GT(w.windowImage, 0);
  EXPECT_GT(w.cursorImage, 0);
  EXPECT_EQ(headless::PathOf(w.cursorImage), "Data/SystemFiles/Cursol.png");
  EXPECT_EQ(w.cursor, 0);
  EXPECT_EQ(w.textOffsetX, 40);
  EXPECT_EQ(w.textOffsetY, 20);
  EXPECT_EQ(w.lineHeight, 30);
  EXPECT_EQ(w.enabled, (std::vector<bool>{true, true}));
  EXPECT_EQ(w.decided, 0);
  EXPECT_EQ(w.visible, 1);
}

TEST(SelectWindow, WrapsBothWays) {
  qvtest::HeadlessPlatformGuard guard;
  SelectWindow w({"a", "b", "c"}, "", 0, 0);
  // With three items, next from 0 gives 1, 2, 0, 1, and previous from 0 gives 2, 1, 0, 2.
  EXPECT_EQ(Walk(w, true, 4), (std::vector<int>{1, 2, 0, 1}));
  w.cursor = 0;
  EXPECT_EQ(Walk(w, false, 4), (std::vector<int>{2, 1, 0, 2}));
}

TEST(SelectWindow, SkipsDisabledItems) {
  qvtest::HeadlessPlatformGuard guard;
  SelectWindow w({"a", "b", "c"}, "", 0, 0);
  w.enabled = {false, false, true};
  w.cursor = 2;
  w.SelectNext();
  // Only item 2 is enabled, so neither direction finds another item and the cursor stays.
  EXPECT_EQ(w.cursor, 2);
  w.SelectPrevious();
  EXPECT_EQ(w.cursor, 2);
  w.enabled = {true, false, true};
  // From 2 with item 1 disabled: next wraps to 0, skips 1 to reach 2, then wraps to 0 again.
  EXPECT_EQ(Walk(w, true, 3), (std::vector<int>{0, 2, 0}));
  // The cursor may stand on a disabled item (a choice opens on item 0).
  w.enabled = {false, true, true};
  w.cursor = 0;
  w.SelectNext();
  EXPECT_EQ(w.cursor, 1);
}

TEST(SelectWindow, AllDisabledOrEmptyOrOutOfRangeNeverHangsOrIndexesPast) {
  qvtest::HeadlessPlatformGuard guard;
  SelectWindow none({"a", "b"}, "", 0, 0);
  none.enabled = {false, false};
  none.SelectNext();
  none.SelectPrevious();
  // With no enabled item and with no items at all, both moves return without changing the cursor
  // from 0.
  EXPECT_EQ(none.cursor, 0);

  SelectWindow empty({}, "", 0, 0);
  empty.SelectNext();
  empty.SelectPrevious();
  EXPECT_EQ(empty.cursor, 0);
  EXPECT_EQ(empty.SelectedIndex(), -1);

  struct Case {
    int start;
    bool next;
    int expected;
  } cases[] = {{7, true, 0}, {-5, true, 0}, {7, false, 2}, {-5, false, 2}, {3, true, 0}, {3, false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << (c.next ? " next" : " previous"));
    SelectWindow w({"a", "b", "c"}, "", 0, 0);
    w.cursor = c.start;
    // Any cursor outside 0..2 reports no selection. A next move from it lands on the first item
    // and a previous move on the last.
    EXPECT_EQ(w.SelectedIndex(), -1);
    if (c.next) w.SelectNext();
    else w.SelectPrevious();
    EXPECT_EQ(w.cursor, c.expected);
  }

  // An owner that shortened or emptied `enabled` gets no read past it.
  SelectWindow shortFlags({"a", "b", "c"}, "", 0, 0);
  // Only item 0 has a flag. Items 1 and 2 are treated as selectable, so next from 0 stops at 1,
  // and Draw must not read flags that are missing.
  shortFlags.enabled = {false};
  shortFlags.SelectNext();
  EXPECT_EQ(shortFlags.cursor, 1);
  shortFlags.Draw();
}

TEST(SelectWindow, DrawOrderPositionsAndColours) {
  qvtest::HeadlessPlatformGuard guard;
  qvtest::InstallFonts();
  CreateFonts();
  SelectWindow w({"閲覧開始", "終了", "%%d"}, "Data/SystemFiles/TitleSelectionWindow.png", 420, 340);
  w.enabled[1] = false;
  w.cursor = 2;
  headless::ClearDraws();
  w.Draw();
  const auto& d = headless::Draws();
  ASSERT_GE(d.size(), 2u);
  EXPECT_EQ(d[0].kind, headless::DrawRecord::Image);
  EXPECT_EQ(d[0].handle, w.windowImage);
  EXPECT_EQ(d[0].x, 420);
  EXPECT_EQ(d[0].y, 340);
  EXPECT_FALSE(d[0].transparent);
  EXPECT_EQ(d[1].handle, w.cursorImage);
  EXPECT_EQ(d[1].x, 420);
  // The cursor y is window y 340 + textOffsetY 20 + cursor 2 × lineHeight 30 = 400, while its x
  // stays at the window's x.
  EXPECT_EQ(d[1].y, 340 + 20 + 2 * 30);
  EXPECT_TRUE(d[1].transparent);
  // The text checks run only when the 16-point font could be made, because font files may be
  // absent.
  if (fontHandles[kFont16] > 0) {
    auto texts = TextDraws();
    ASSERT_EQ(texts.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(texts[i].handle, fontHandles[kFont16]);
      // Text is drawn at x 420 + 40 = 460 and y 360, 390, 420. The disabled item is drawn in grey
      // (100, 100, 100) and the others in white.
      EXPECT_EQ(texts[i].x, 460);
      EXPECT_EQ(texts[i].y, 360 + 30 * i);
      EXPECT_EQ(texts[i].color, i == 1 ? MakeColor(100, 100, 100) : MakeColor(255, 255, 255));
    }
    EXPECT_EQ(texts[0].text, "閲覧開始");
    EXPECT_EQ(texts[2].text, "%d");  // drawn literally: "%%" is one percent sign
  }

  headless::ClearDraws();
  w.visible = 0;
  w.Draw();
  // Once hidden, Draw records nothing, but the cursor still moves: from 2 it wraps to 0.
  EXPECT_TRUE(headless::Draws().empty());
  w.SelectNext();  // the owner may still move it
  EXPECT_EQ(w.cursor, 0);

  SelectWindow empty({}, "Data/SystemFiles/ConfirmWindow.png", 5, 6);
  headless::ClearDraws();
  empty.Draw();
  // A window with no items draws only its window image, with no cursor and no text.
  ASSERT_EQ(headless::Draws().size(), 1u);
  EXPECT_EQ(headless::Draws()[0].handle, empty.windowImage);
}

// The pause menu and its dialogs move as the title menu and the script
// choices do: Down down the list, Up up it. Three items tell the two
// directions apart (with two, either key toggles).
TEST(MenuKeys, DownMovesDownAndUpMovesUpWithTheCursorSound) {
  qvtest::HeadlessPlatformGuard guard;
  // The sounds must be loaded so that buttonCursorSound is a positive handle the record can be
  // matched against.
  LoadButtonSounds();
  ASSERT_GT(buttonCursorSound, 0);
  SelectWindow menu({"a", "b", "c"}, "Data/SystemFiles/PauseWindowMain.png", 63, 110);
  Press({key::Down});
  headless::ClearSounds();
  EXPECT_TRUE(HandleMenuCursorKeys(menu, true));
  EXPECT_EQ(menu.cursor, 1);
  ASSERT_EQ(headless::Sounds().size(), 1u);
  EXPECT_EQ(headless::Sounds()[0].handle, buttonCursorSound);
  EXPECT_EQ(headless::Sounds()[0].value, PlayInBackground);
  EXPECT_TRUE(headless::Sounds()[0].fromStart);
  // Held: nothing more.
  EXPECT_FALSE(HandleMenuCursorKeys(menu, true));
  EXPECT_EQ(menu.cursor, 1);
  Press({key::Down});
  HandleMenuCursorKeys(menu, true);
  EXPECT_EQ(menu.cursor, 2);
  Press({key::Up});
  HandleMenuCursorKeys(menu, true);
  EXPECT_EQ(menu.cursor, 1);
  Press({key::Up});
  HandleMenuCursorKeys(menu, true);
  Press({key::Up});
  HandleMenuCursorKeys(menu, true);  // wraps from the first to the last
  EXPECT_EQ(menu.cursor, 2);

  // A dialog's answers with the sounds switched off (uiSoundsEnabled 0).
  SelectWindow dialog({"はい", "いいえ"}, "Data/SystemFiles/ConfirmWindow.png", 250, 230);
  Press({key::Down});
  headless::ClearSounds();
  HandleMenuCursorKeys(dialog, false);
  EXPECT_EQ(dialog.cursor, 1);
  EXPECT_TRUE(headless::Sounds().empty());
  Press({key::Up});
  HandleMenuCursorKeys(dialog, true);
  EXPECT_EQ(dialog.cursor, 0);
  // Both in one frame: both act, each with its sound.
  Press({key::Up, key::Down});
  headless::ClearSounds();
  // With two items, Up from 0 wraps to 1 and Down returns to 0, or the other way round. Either way
  // the cursor ends at 0 with one sound per key.
  HandleMenuCursorKeys(dialog, true);
  EXPECT_EQ(dialog.cursor, 0);
  EXPECT_EQ(headless::Sounds().size(), 2u);
}

TEST(DialogMessage, DrawsWindowAndQuestion) {
  qvtest::HeadlessPlatformGuard guard;
  qvtest::InstallFonts();
  CreateFonts();
  // The arguments are the image, the question, the window position (160, 200) and the text offset
  // (10, 10), so the text is expected at (170, 210).
  DialogMessage q("Data/SystemFiles/RetTitleMessageWindow.png", "閲覧を終了しますか？", 160, 200, 10, 10);
  EXPECT_GT(q.windowImage, 0);
  headless::ClearDraws();
  q.Draw();
  const auto& d = headless::Draws();
  ASSERT_GE(d.size(), 1u);
  EXPECT_EQ(d[0].x, 160);
  EXPECT_EQ(d[0].y, 200);
  EXPECT_FALSE(d[0].transparent);
  if (fontHandles[kFont18] > 0) {
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[1].text, "閲覧を終了しますか？");
    EXPECT_EQ(d[1].x, 170);
    EXPECT_EQ(d[1].y, 210);
    EXPECT_EQ(d[1].handle, fontHandles[kFont18]);
    EXPECT_EQ(d[1].color, MakeColor(255, 255, 255));
  }
}
