// The question window above the yes/no answers of a dialog.
#pragma once

#include <string>

#include "platform/Platform.h"

class DialogMessage {
 public:
  ImageHandle windowImage = -1;
  std::string message;
  int x = 0, y = 0;
  int textOffsetX = 0, textOffsetY = 0;

  // Loads the window image.
  DialogMessage(const std::string& windowImagePath, std::string message, int x, int y, int textOffsetX,
                int textOffsetY);
  // The window, then the message in white in the 18-px font, drawn literally.
  void Draw() const;
};
