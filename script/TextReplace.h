// Line breaks in script and data text: the two characters backslash and n
// written in a file stand for a line feed.
#pragma once

#include <regex>
#include <string>

// A copy of `text` in which every non-overlapping match of `pattern`, scanned
// from the left, is replaced by one line-feed character; the rest is copied
// unchanged. Works on bytes, like the rest of the text handling.
std::string ReplaceWithNewline(const std::string& text, const std::regex& pattern);

// The pattern the message commands and the section graph pass: a backslash
// followed by n.
const std::regex& BackslashNPattern();
