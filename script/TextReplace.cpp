#include "script/TextReplace.h"

std::string ReplaceWithNewline(const std::string& text, const std::regex& pattern) {
  return std::regex_replace(text, pattern, "\n");
}

const std::regex& BackslashNPattern() {
  static const std::regex pattern("\\\\n");
  return pattern;
}
