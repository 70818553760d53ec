// The line syntax shared by every text data file, and the small helpers that
// the loaders and screens share.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fileaccess/FileAccess.h"
#include "platform/Platform.h"

// A line buffer of this many units is used for every text data file.
constexpr int kTextLineBufferSize = 2048;

// The path followed by "/", always (also when it already ends in a separator).
std::string AppendSlash(const std::string& path);

// The pieces of text between successive commas. Empty pieces between commas
// or before a leading one stay; an empty piece after a trailing comma is not
// produced; an empty text gives no pieces (the rules of SplitByRegex in
// framework/RegexText.h).
std::vector<std::string> SplitByComma(const std::string& text);

// Leading white space skipped, optional sign, the digits up to the first other
// character; 0 when there are none. Saturates instead of overflowing.
int ParseLenientInt(const std::string& field);

// Six hexadecimal digits RRGGBB with an optional "0x" prefix. A field that is
// not a hexadecimal number within the int range leaves `colour` unchanged and
// gives false.
bool ParseHexColor(const std::string& field, unsigned int& colour);

// True for lines every loader skips: the empty line and a "//" comment.
bool IsSkippedLine(const std::string& line);

// The largest text data file read (scripts, lists, descriptions, map files),
// in bytes. A hand-written file is a few kilobytes, a long story a few hundred
// (some two thousand in UTF-32, four bytes a character); a file of this size,
// of whatever lines, is read within about a second and a hundred megabytes.
constexpr std::int64_t kMaxTextFileBytes = 4 << 20;

// Opens a text data file: 0 when it does not open, and also when its size is
// over kMaxTextFileBytes, so that such a file is handled exactly as one that
// does not open. The size is asked before the open: an archived file over the
// bound is never decoded.
// `size` (when given) receives the file's size.
FileHandle OpenTextFile(const std::string& path, std::int64_t* size = nullptr);

// Reads a text file line by line through the file access (2047-unit pieces,
// encoding detected). Returns false when the file does not open (OpenTextFile).
// The handle is closed when done.
bool ForEachTextLine(const std::string& path, const std::function<void(const std::string&)>& onLine);

// Frames cut from one image, shown in turn.
struct AnimationStrip {
  std::vector<ImageHandle> frames;
  int x = 0;
  int y = 0;
  int frameTime = 0;
  int counter = 0;
  int step = 1;
  int frameIndex = 0;
  unsigned char limited = 0;
  int loopLimit = 1;
  int loopsDone = 0;
  unsigned char finished = 0;

  void Update();
  void Draw() const;
};

// A strip whose frames are cut from the image at path, decoded in the
// background (LoadImageCellsInBackground).
AnimationStrip MakeAnimationStrip(const std::string& path, int frameWidth, int frameHeight, int columns, int rows,
                                  int x, int y, int frameTime);
