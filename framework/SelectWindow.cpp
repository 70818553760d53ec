/*
 * Builds a menu from item texts and two loaded images. It moves the cursor with wrap-around so
 * that it only stops on enabled items, and draws the window, the cursor and the item lines.
 * HandleMenuCursorKeys links the Up and Down keys to those moves. The enabled flags decide both
 * where the cursor may stop and what colour each item is drawn in.
 */
#include "framework/SelectWindow.h"

#include "framework/Fonts.h"
#include "framework/Input.h"
#include "framework/UiSounds.h"

SelectWindow::SelectWindow(std::vector<std::string> itemTexts, const std::string& windowImagePath, int left, int top)
    : items(std::move(itemTexts)), x(left), y(top) {
  windowImage = LoadImageFile(windowImagePath.c_str());
  cursorImage = LoadImageFile(kCursorImagePath);
  enabled.assign(items.size(), true);
}

SelectWindow::~SelectWindow() {
  ReleaseHandle(windowImage);
  ReleaseHandle(cursorImage);
}

bool SelectWindow::IsEnabled(int i) const {
  if (i < 0 || i >= static_cast<int>(items.size())) return false;
  // An owner that shortened `enabled` leaves the items past it enabled.
  return i >= static_cast<int>(enabled.size()) || enabled[i];
}

bool SelectWindow::AnyEnabled() const {
  for (int i = 0; i < static_cast<int>(items.size()); ++i)
    if (IsEnabled(i)) return true;
  return false;
}

int SelectWindow::SelectedIndex() const { return cursor >= 0 && cursor < static_cast<int>(items.size()) ? cursor : -1; }

void SelectWindow::SelectNext() {
  int count = static_cast<int>(items.size());
  // With every item disabled there is nowhere to go; searching would never end.
  if (count == 0 || !AnyEnabled()) return;
  do {
    cursor += 1;
    // The cursor < 0 test brings back a cursor the owner set out of range: from 5 in a 3-item
    // list, the first step lands on 0.
    if (cursor >= count || cursor < 0) cursor = 0;
  } while (!IsEnabled(cursor));
}

void SelectWindow::SelectPrevious() {
  int count = static_cast<int>(items.size());
  if (count == 0 || !AnyEnabled()) return;
  do {
    cursor -= 1;
    // From 0 in a 3-item list the step goes to -1 and wraps to 2.
    if (cursor < 0 || cursor >= count) cursor = count - 1;
  } while (!IsEnabled(cursor));
}

void SelectWindow::Draw() const {
  if (visible == 0) return;
  DrawImage(x, y, windowImage, 0);
  if (items.empty()) return;
  // The cursor image sits cursor * lineHeight below the first text line: with the defaults, cursor
  // 2 is drawn 80 px below the window top.
  DrawImage(x, y + textOffsetY + cursor * lineHeight, cursorImage, 1);
  FontHandle font = fontHandles[kFont16];
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    const RgbColour& c = IsEnabled(i) ? enabledColour : disabledColour;
    DrawFormattedText(x + textOffsetX, y + textOffsetY + i * lineHeight, MakeColor(c.r, c.g, c.b), font,
                      items[i].c_str());
  }
}

bool HandleMenuCursorKeys(SelectWindow& window, bool playSound) {
  bool moved = false;
  if (KeyTriggered(key::Down)) {
    if (playSound) PlayButtonSound(buttonCursorSound);
    window.SelectNext();
    moved = true;
  }
  // Both keys are tested on every call, so a frame that triggers both moves the cursor down and
  // back up, with two sounds.
  if (KeyTriggered(key::Up)) {
    if (playSound) PlayButtonSound(buttonCursorSound);
    window.SelectPrevious();
    moved = true;
  }
  return moved;
}
