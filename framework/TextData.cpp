#include "framework/TextData.h"

#include <cctype>
#include <climits>

#include "fileaccess/FileAccess.h"

std::string AppendSlash(const std::string& path) { return path + "/"; }

std::vector<std::string> SplitByComma(const std::string& text) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  std::size_t start = 0;
  while (true) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) {
      // Like the regex token iteration: no empty piece after a trailing comma.
      if (start < text.size()) pieces.push_back(text.substr(start));
      break;
    }
    pieces.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return pieces;
}

int ParseLenientInt(const std::string& field) {
  std::size_t i = 0;
  while (i < field.size() && std::isspace(static_cast<unsigned char>(field[i]))) ++i;
  bool negative = false;
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
    negative = field[i] == '-';
    ++i;
  }
  long long value = 0;
  for (; i < field.size() && std::isdigit(static_cast<unsigned char>(field[i])); ++i) {
    value = value * 10 + (field[i] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  return static_cast<int>(value);
}

bool ParseHexColor(const std::string& field, unsigned int& colour) {
  // Like a base-16 conversion with an optional "0x" prefix that fails on a
  // value without digits or beyond the int range.
  std::size_t i = 0;
  while (i < field.size() && std::isspace(static_cast<unsigned char>(field[i]))) ++i;
  bool prefixed = i + 1 < field.size() && field[i] == '0' && (field[i + 1] == 'x' || field[i + 1] == 'X');
  if (prefixed) {
    if (i + 2 < field.size() && std::isxdigit(static_cast<unsigned char>(field[i + 2]))) {
      i += 2;
    } else {
      colour = 0;  // "0x" without digits after it: the 0 is the number
      return true;
    }
  }
  long long value = 0;
  std::size_t digits = 0;
  for (; i < field.size() && std::isxdigit(static_cast<unsigned char>(field[i])); ++i, ++digits) {
    int d = std::isdigit(static_cast<unsigned char>(field[i]))
                ? field[i] - '0'
                : std::tolower(static_cast<unsigned char>(field[i])) - 'a' + 10;
    value = value * 16 + d;
    if (value > INT_MAX) return false;
  }
  if (digits == 0) return false;
  colour = static_cast<unsigned int>(value);
  return true;
}

bool IsSkippedLine(const std::string& line) {
  if (line.empty()) return true;
  // "//.*" as a whole-line match: "." stops at CR and LF, so a line that holds
  // one after the slashes is a data line.
  return line.rfind("//", 0) == 0 && line.find_first_of("\r\n", 2) == std::string::npos;
}

FileHandle OpenTextFile(const std::string& path, std::int64_t* sizeOut) {
  const std::int64_t size = QueryFileSize(path.c_str());
  if (size < 0 || size > kMaxTextFileBytes) return 0;
  if (sizeOut) *sizeOut = size;
  return OpenFileHandle(path.c_str(), 0);
}

bool ForEachTextLine(const std::string& path, const std::function<void(const std::string&)>& onLine) {
  FileHandle handle = OpenTextFile(path);
  if (handle == 0) return false;
  std::string buffer;
  while (FileHandleAtEnd(handle) == 0) {
    if (ReadTextLine(buffer, kTextLineBufferSize, handle) < 0) break;
    onLine(std::string(buffer.c_str()));
  }
  CloseFileHandle(handle);
  return true;
}

void AnimationStrip::Update() {
  if (limited != 0 && finished != 0) return;
  counter += step;
  if (counter > frameTime) {
    frameIndex += 1;
    // ">=" rather than "equals": a strip without frames (an animation the
    // data did not define, or one of 0 frames) then counts a loop at every
    // frame change and a limited one finishes, instead of never completing a
    // loop and holding every gauge animation queued after it for good.
    if (frameIndex >= static_cast<int>(frames.size())) {
      loopsDone += 1;
      frameIndex = 0;
      if (loopsDone >= loopLimit && limited == 1) finished = 1;
    }
    counter = 0;
  }
}

void AnimationStrip::Draw() const {
  if (frameIndex < 0 || frameIndex >= static_cast<int>(frames.size())) return;
  DrawImage(x, y, frames[frameIndex], 1);
}

AnimationStrip MakeAnimationStrip(const std::string& path, int frameWidth, int frameHeight, int columns, int rows,
                                  int x, int y, int frameTime) {
  AnimationStrip strip;
  int total = columns > 0 && rows > 0 ? columns * rows : 0;
  strip.frames.assign(total, -1);
  // Strips are made as a screen or an episode starts, and shown frames later:
  // their pictures are decoded on the image decoders meanwhile.
  if (total > 0)
    LoadImageCellsInBackground(path.c_str(), total, columns, rows, frameWidth, frameHeight, strip.frames.data());
  strip.x = x;
  strip.y = y;
  strip.frameTime = frameTime;
  return strip;
}
