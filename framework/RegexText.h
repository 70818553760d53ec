// Text helpers over regular expressions. <regex> is heavy to compile: include
// this header only from the .cpp files that match patterns, never from a
// header.
#pragma once

#include <regex>
#include <string>
#include <vector>

// The pieces of text between successive matches of the separator. Empty pieces
// between separators or before a leading one stay; an empty piece after a
// trailing separator is not produced; an empty text gives no pieces.
std::vector<std::string> SplitByRegex(const std::string& text, const std::regex& separator);

// Whole-line match of an ECMAScript pattern.
inline bool MatchesWhole(const std::string& line, const std::regex& pattern) { return std::regex_match(line, pattern); }
