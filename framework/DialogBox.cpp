/*
 * Builds a dialog's question window from an image path and a text, then draws the window and the
 * text at the stored position.
 */
#include "framework/DialogBox.h"

#include "framework/Fonts.h"

DialogMessage::DialogMessage(const std::string& windowImagePath, std::string text, int left, int top, int offsetX,
                             int offsetY)
    : message(std::move(text)), x(left), y(top), textOffsetX(offsetX), textOffsetY(offsetY) {
  windowImage = LoadImageFile(windowImagePath.c_str());
}

void DialogMessage::Draw() const {
  DrawImage(x, y, windowImage, 0);
  // The text offsets are measured from the window's top-left corner.
  DrawFormattedText(x + textOffsetX, y + textOffsetY, MakeColor(255, 255, 255), fontHandles[kFont18], message.c_str());
}
