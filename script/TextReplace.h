// Line breaks in script and data text: the two characters backslash and n
// written in a file stand for a line feed.
#pragma once

#include <string>

// A copy of `text` in which every backslash followed by n, scanned from the
// left without overlap, is replaced by one line-feed character; the rest is
// copied unchanged. Works on bytes, like the rest of the text handling. The
// message commands and the section graph use it.
std::string ReplaceBackslashN(const std::string& text);
