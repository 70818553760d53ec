// The vertical menu every screen and script choice is made of, and the one-line
// question window of the yes/no dialogs. Neither reads the keyboard: owners
// test the keys and move the cursor.
#pragma once

#include <string>
#include <vector>

#include "platform/Platform.h"

constexpr const char* kCursorImagePath = "Data/SystemFiles/Cursol.png";

struct RgbColour {
  int r, g, b;
};

class SelectWindow {
 public:
  std::vector<std::string> items;
  ImageHandle windowImage = -1;
  ImageHandle cursorImage = -1;
  int cursor = 0;  // index of the selected item; the owner may write it
  int x = 0, y = 0;
  int textOffsetX = 40;
  int textOffsetY = 20;
  int lineHeight = 30;
  RgbColour enabledColour{255, 255, 255};
  RgbColour disabledColour{100, 100, 100};
  std::vector<bool> enabled;  // one per item, all true when made
  unsigned char decided = 0;  // a script choice was answered
  unsigned char visible = 1;

  // Loads the window image and the cursor image.
  SelectWindow(std::vector<std::string> items, const std::string& windowImagePath, int x, int y);
  // Releases both images: a window is made anew for every script choice.
  ~SelectWindow();
  SelectWindow(const SelectWindow&) = delete;
  SelectWindow& operator=(const SelectWindow&) = delete;

  // The window, the cursor at its left edge on the selected line, and every
  // item in the 16-px font (grey when disabled). Nothing while invisible.
  void Draw() const;
  // To the next enabled item, wrapping from the last to the first. With no
  // item, or none enabled, the cursor stays where it is.
  void SelectNext();
  // To the previous enabled item, wrapping from the first to the last.
  void SelectPrevious();

  // Whether item i exists and is enabled.
  bool IsEnabled(int i) const;
  // The selected item, or -1 when the cursor stands on no item.
  int SelectedIndex() const;

 private:
  bool AnyEnabled() const;
};

// The owners' rule for moving a menu with Up and Down (each through
// KeyTriggered, Down tested first): Down moves the cursor down to the next item
// and Up up to the previous one, in the pause menu and its two dialogs as in
// the title menu and the script choices. With playSound the cursor sound is
// played on each move. True when a key moved the cursor.
bool HandleMenuCursorKeys(SelectWindow& window, bool playSound);
