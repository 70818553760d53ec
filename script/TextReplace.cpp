/*
 * Replaces each written backslash-n pair with a line feed, using std::regex.
 */
#include "script/TextReplace.h"

#include <regex>

std::string ReplaceBackslashN(const std::string& text) {
  static const std::regex pattern("\\\\n");
  return std::regex_replace(text, pattern, "\n");
}
