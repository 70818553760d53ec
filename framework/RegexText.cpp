#include "framework/RegexText.h"

std::vector<std::string> SplitByRegex(const std::string& text, const std::regex& separator) {
  std::vector<std::string> pieces;
  // An empty text has no pieces (the library's token iteration would give one
  // empty piece here).
  if (text.empty()) return pieces;
  std::sregex_token_iterator it(text.begin(), text.end(), separator, -1), end;
  for (; it != end; ++it) pieces.push_back(*it);
  return pieces;
}
