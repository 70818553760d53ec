#include "framework/MessageWindow.h"

#include "framework/Fonts.h"
#include "framework/Input.h"

namespace {

// Length of the UTF-8 sequence that starts at text[i]; 0 when the text ends
// before the sequence is complete. A byte that starts no valid sequence is a
// character of its own, so bad bytes never swallow the text after them.
int SequenceLength(const std::string& text, std::size_t i) {
  unsigned char lead = static_cast<unsigned char>(text[i]);
  int length;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
  else return 1;
  for (int k = 1; k < length; ++k) {
    if (i + k >= text.size()) return 0;
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

unsigned int ColourOf(int rgb) { return MakeColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The first "[color=RRGGBB]" tag at or after `from`: its position, or npos.
std::size_t FindColourTag(const std::string& text, std::size_t from) {
  static const std::string head = "[color=";
  for (std::size_t at = text.find(head, from); at != std::string::npos; at = text.find(head, at + 1)) {
    std::size_t digits = at + head.size();
    if (digits + 7 > text.size()) return std::string::npos;
    bool ok = text[digits + 6] == ']';
    for (int k = 0; ok && k < 6; ++k) ok = IsHexDigit(text[digits + k]);
    if (ok) return at;
  }
  return std::string::npos;
}

constexpr std::size_t kColourTagLength = 14;  // "[color=" + 6 digits + "]"

}  // namespace

int CharByteCount(const std::string& text, std::size_t i) {
  if (i >= text.size()) return 0;
  int length = SequenceLength(text, i);
  return length == 0 ? static_cast<int>(text.size() - i) : length;
}

int CountTextChars(const std::string& text) {
  int count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    int length = SequenceLength(text, i);
    if (length == 0) break;
    i += length;
    ++count;
  }
  return count;
}

std::string TakeCharacters(const std::string& text, int n) {
  std::size_t i = 0;
  for (int taken = 0; taken < n && i < text.size(); ++taken) {
    int length = SequenceLength(text, i);
    if (length == 0) break;
    i += length;
  }
  return text.substr(0, i);
}

TextRun::TextRun(int px, int py, int c, std::string t)
    : x(px), y(py), colour(c), text(std::move(t)), charCount(CountTextChars(text)) {}

// ---------------------------------------------------------------------------

void MessageTextLayout::SetText(const std::string& text) {
  runs.clear();
  charCount = 0;
  currentColour = 0xFFFFFF;
  int penX = originX, penY = originY;
  std::size_t from = 0;
  while (true) {
    std::size_t tag = FindColourTag(text, from);
    if (tag == std::string::npos) {
      LayoutSegment(text.substr(from), penX, penY);
      break;
    }
    LayoutSegment(text.substr(from, tag - from), penX, penY);
    currentColour = static_cast<int>(std::stoul(text.substr(tag + 7, 6), nullptr, 16));
    from = tag + kColourTagLength;
  }
  for (const TextRun& run : runs) charCount += run.charCount;
}

void MessageTextLayout::LayoutSegment(const std::string& segment, int& penX, int& penY) {
  // The lines between line feeds: an empty line before a leading or between
  // two line feeds stays, nothing follows a final one.
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < segment.size()) {
    std::size_t feed = segment.find('\n', start);
    if (feed == std::string::npos) {
      lines.push_back(segment.substr(start));
      break;
    }
    lines.push_back(segment.substr(start, feed - start));
    start = feed + 1;
  }
  // A segment that ends its last line with a line feed sends the next segment
  // to a new line. Only a line with text counts ("\n" alone or "\n\n" at the
  // end do not), and a CR right before the feed is not such text.
  std::size_t n = segment.size();
  if (n >= 2 && segment[n - 1] == '\n' && segment[n - 2] != '\n' && segment[n - 2] != '\r') lines.emplace_back();

  FontHandle font = fontHandles[kFont16];
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) {
      penX = originX;
      penY += lineHeight;
    }
    runs.emplace_back(penX, penY, currentColour, lines[i]);
    // The pen follows what is drawn: texts are drawn literally, so "%%" takes
    // the width of one percent sign.
    int width = MeasureTextWidth(FormatText(lines[i].c_str(), {}).c_str(), -1, font);
    if (width > 0) penX += width;
  }
}

void MessageTextLayout::Draw(int n) const {
  FontHandle font = fontHandles[kFont16];
  for (const TextRun& run : runs) {
    if (run.charCount >= n) {
      std::string part = TakeCharacters(run.text, n);
      DrawFormattedText(offsetX + run.x, offsetY + run.y, ColourOf(run.colour), font, part.c_str());
      return;
    }
    DrawFormattedText(offsetX + run.x, offsetY + run.y, ColourOf(run.colour), font, run.text.c_str());
    n -= run.charCount;
  }
}

// ---------------------------------------------------------------------------

MessageWindow::MessageWindow(const std::string& windowImagePath, const std::string& markerImagePath,
                             std::string speaker, int left, int top, int mx, int my)
    : name(std::move(speaker)), x(left), y(top), markerX(mx), markerY(my) {
  windowImage = LoadImageFile(windowImagePath.c_str());
  markerImage = LoadImageFile(markerImagePath.c_str());
  layout = std::make_unique<MessageTextLayout>(left + 20, top + 50);
}

void MessageWindow::SetText(const std::string& text) {
  layout->SetText(text);
  totalChars = layout->charCount;
}

void MessageWindow::Draw() {
  DrawImage(x, y, windowImage, 0);
  DrawFormattedText(x + nameOffsetX, y + nameOffsetY, ColourOf(nameColour), fontHandles[kFont20], name.c_str());
  layout->Draw(charsShown);
  if (textComplete) {
    if (blinkCounter & 0x20) DrawImage(markerX, markerY, markerImage, 1);
    if (blinkRunning) blinkCounter = static_cast<std::uint8_t>(blinkCounter + 1);
  }
}

// ---------------------------------------------------------------------------

namespace {

// The reader's part of a frame, shared by both windows: Return on a complete
// text (or auto-advance while fast-forwarding) finishes it; Return during the
// reveal shows the whole text at once.
bool ReadKeyOrAutoAdvance(MessageWindow& m, unsigned char fastForward) {
  bool finished = false;
  if (KeyTriggered(key::Return)) {
    if (m.textComplete) finished = true;
    else m.charsShown = 32767;
  }
  if (m.textComplete && fastForward == 1) finished = true;
  return finished;
}

// One slide step; true while the slide still runs.
template <class Window>
void StepSlide(Window& w) {
  if (!w.slideActive) return;
  long long y = w.slideY + static_cast<long long>(w.slideSpeed) * w.slideMultiplier;
  if ((w.slideSpeed < 1 && y < w.slideTargetY) || (w.slideSpeed >= 1 && y > w.slideTargetY)) {
    y = w.slideTargetY;
    w.slideActive = 0;
  }
  w.slideY = static_cast<int>(y);
}

template <class Window>
void FollowSlide(Window& w, int windowX) {
  w.window->x = windowX;
  w.window->y = w.slideY;
  w.window->layout->offsetX = 0;
  w.window->layout->offsetY = w.slideY - kMessageWindowRestY;
}

void Reveal(MessageWindow& m) {
  if (m.charsShown < m.totalChars) m.charsShown += m.charsPerFrame;
  else m.textComplete = 1;
}

// A close whose message was finished early, by Return or by auto-advance,
// before its slide reached the bottom: the window would otherwise stay shown
// where the slide stopped, over whatever the next message shows. The close
// completes in the same frame instead.
template <class Window>
void CompleteFinishedClose(Window& w, int windowX) {
  if (!w.closing || !w.finished) return;
  w.slideY = w.slideTargetY;
  w.slideActive = 0;
  w.shown = 0;
  FollowSlide(w, windowX);
}

template <class Window>
void Open(Window& w) {
  w.shown = 1;
  w.closing = 0;
  w.slideY = w.slideStartY = kMessageWindowHiddenY;
  w.slideTargetY = kMessageWindowRestY;
  w.slideSpeed = -kMessageSlideSpeed;
  w.slideActive = 1;
}

template <class Window>
void Close(Window& w) {
  w.closing = 1;
  w.slideY = w.slideStartY = kMessageWindowRestY;
  w.slideTargetY = kMessageWindowHiddenY;
  w.slideSpeed = kMessageSlideSpeed;
  w.slideActive = 1;
}

constexpr int kCharaWindowX = 127;

}  // namespace

CharaMessageWindow::CharaMessageWindow() {
  window = std::make_unique<MessageWindow>(kCharaWindowImagePath, kNextMarkerPath, "", kCharaWindowX,
                                           kMessageWindowRestY, 600, 450);
  faceFrameImage = LoadImageFile(kFaceFrameImagePath);
}

void CharaMessageWindow::Update() {
  MessageWindow& m = *window;
  finished = ReadKeyOrAutoAdvance(m, fastForward) ? 1 : 0;
  StepSlide(*this);
  FollowSlide(*this, kCharaWindowX);
  if (!slideActive) Reveal(m);
  if (closing && !slideActive) {
    shown = 0;
    finished = 1;
  }
  CompleteFinishedClose(*this, kCharaWindowX);
}

void CharaMessageWindow::Draw() {
  window->Draw();
  DrawImage(faceX, slideY, faceFrameImage, 1);
  DrawImage(faceX + 1, slideY + 1, faceImage, 1);
}

void CharaMessageWindow::OpenWithSlide() { Open(*this); }
void CharaMessageWindow::CloseWithSlide() { Close(*this); }

SystemMessageWindow::SystemMessageWindow() {
  window =
      std::make_unique<MessageWindow>(kSystemWindowImagePath, kNextMarkerPath, "", 0, kMessageWindowRestY, 600, 450);
}

bool SystemMessageWindow::Update() {
  MessageWindow& m = *window;
  finished = ReadKeyOrAutoAdvance(m, fastForward) ? 1 : 0;
  if (closing && !slideActive) {
    shown = 0;
    finished = 1;
  }
  StepSlide(*this);
  FollowSlide(*this, 0);
  if (!slideActive) Reveal(m);
  CompleteFinishedClose(*this, 0);
  return finished != 0;
}

void SystemMessageWindow::Draw() { window->Draw(); }

void SystemMessageWindow::OpenWithSlide() { Open(*this); }
void SystemMessageWindow::CloseWithSlide() { Close(*this); }

std::unique_ptr<SystemMessageWindow> CreateSystemMessageWindow() { return std::make_unique<SystemMessageWindow>(); }
