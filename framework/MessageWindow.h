// The message windows of the field: a window image with a speaker name, a text
// laid out in coloured runs, a typewriter reveal and a blinking next marker;
// the character window adds a face and both slide in from below the screen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"

constexpr const char* kNextMarkerPath = "Data/SystemFiles/Enter.png";
constexpr const char* kCharaWindowImagePath = "Data/SystemFiles/MessageWindow.png";
constexpr const char* kFaceFrameImagePath = "Data/SystemFiles/FaceWindow.png";
constexpr const char* kSystemWindowImagePath = "Data/SystemFiles/SystemMessageWindow.png";

// Window y at rest and below the screen; the slide speed of the commands.
constexpr int kMessageWindowRestY = 352;
constexpr int kMessageWindowHiddenY = 480;
constexpr int kMessageSlideSpeed = 32;

// Bytes in the program's code page (UTF-8) of the character starting at
// text[i]: 1 for a single byte or a byte that starts no valid sequence.
int CharByteCount(const std::string& text, std::size_t i);
// Characters of the text; a multibyte character counts as one, and a lead byte
// whose sequence is cut short by the end of the text ends the count.
int CountTextChars(const std::string& text);
// The first n characters of the text (fewer at its end).
std::string TakeCharacters(const std::string& text, int n);

struct TextRun {
  int x = 0, y = 0;
  int colour = 0xFFFFFF;  // 0xRRGGBB
  std::string text;
  int charCount = 0;
  TextRun(int x, int y, int colour, std::string text);
};

class MessageTextLayout {
 public:
  int originX = 0, originY = 0;
  int offsetX = 0, offsetY = 0;  // added to every run when drawn
  int lineHeight = 26;
  int charCount = 0;
  std::vector<TextRun> runs;
  int currentColour = 0xFFFFFF;

  MessageTextLayout(int originX, int originY) : originX(originX), originY(originY) {}

  // Cuts the text into runs at the colour tags "[color=RRGGBB]" and lays the
  // runs out from the origin; a tag colours everything after it.
  void SetText(const std::string& text);
  // Lays out one piece of text without tags in currentColour from the pen,
  // starting a new line at each line feed.
  void LayoutSegment(const std::string& segment, int& penX, int& penY);
  // Draws the first n characters of the text.
  void Draw(int n) const;
};

class MessageWindow {
 public:
  ImageHandle windowImage = -1;
  ImageHandle markerImage = -1;
  std::string name;
  std::unique_ptr<MessageTextLayout> layout;
  int totalChars = 0;
  int x = 0, y = 0;
  int markerX = 600, markerY = 450;
  int nameOffsetX = 10, nameOffsetY = 15;
  int charsShown = 0;
  std::uint8_t blinkCounter = 0;  // wraps
  int charsPerFrame = 1;
  int nameColour = 0xFFFFFF;
  unsigned char textComplete = 0;
  unsigned char blinkRunning = 1;

  MessageWindow(const std::string& windowImagePath, const std::string& markerImagePath, std::string name, int x, int y,
                int markerX, int markerY);

  // New text (the owner resets charsShown and textComplete for a new message).
  void SetText(const std::string& text);
  void SetName(const std::string& newName) { name = newName; }
  // The window, the name, the revealed text and, once the text is complete,
  // the next marker: hidden 32 frames and shown 32 frames in turn.
  void Draw();
};

class CharaMessageWindow {
 public:
  std::unique_ptr<MessageWindow> window;
  ImageHandle faceFrameImage = -1;
  ImageHandle faceImage = -1;
  unsigned char closing = 0;
  unsigned char shown = 0;
  unsigned char finished = 0;
  unsigned char fastForward = 0;
  int faceX = 0;
  unsigned char slideActive = 0;
  int slideY = kMessageWindowRestY;
  int slideStartY = kMessageWindowRestY;
  int slideTargetY = kMessageWindowRestY;
  int slideSpeed = 0;
  int slideMultiplier = 1;  // 128 fast-forwarding, 255 skipping

  CharaMessageWindow();

  void SetName(const std::string& name) { window->SetName(name); }
  void SetText(const std::string& text) { window->SetText(text); }
  // One frame while a message command runs: Return, auto-advance, slide,
  // reveal and the end of a close. `finished` then tells whether the message
  // is done; a close finished before its slide arrived completes at once.
  void Update();
  // The inner window, then the face frame and the face (the field draws it
  // only while `shown`).
  void Draw();
  // Destroys the inner window.
  void Release() { window.reset(); }

  // The owners' three ways to change the window.
  void OpenWithSlide();
  void CloseWithSlide();
};

class SystemMessageWindow {
 public:
  std::unique_ptr<MessageWindow> window;
  unsigned char closing = 0;
  unsigned char shown = 0;
  unsigned char finished = 0;
  unsigned char fastForward = 0;
  unsigned char slideActive = 0;
  int slideY = kMessageWindowRestY;
  int slideStartY = kMessageWindowRestY;
  int slideTargetY = kMessageWindowRestY;
  int slideSpeed = 0;
  int slideMultiplier = 1;  // nothing changes it: the narration always slides 32 a frame

  SystemMessageWindow();

  void SetText(const std::string& text) { window->SetText(text); }
  // The narration command's frame: like CharaMessageWindow::Update, but the end
  // of a close is tested before the slide moves (a close ends one frame later)
  // and the window stays at x 0. A close finished early completes at once, as
  // there. Returns `finished`.
  bool Update();
  // The inner window only (the field draws it only while `shown`).
  void Draw();

  void OpenWithSlide();
  void CloseWithSlide();
};

std::unique_ptr<SystemMessageWindow> CreateSystemMessageWindow();

// Deletes a window with its layout and runs.
inline void DestroyMessageWindow(std::unique_ptr<MessageWindow>& window) { window.reset(); }
