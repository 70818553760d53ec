/*
 * Answers the script reader's regex questions with plain scans over string views. Every yes/no
 * test also fails on text holding CR or LF, as a "." pattern would. The splitting and extraction
 * helpers walk the text once from left to right and copy out new strings. ExtractIntegers hands
 * each matched run, minus signs included, to ParseLenientInt for its value.
 */
#include "script/ScriptText.h"

#include "framework/TextData.h"

namespace scripttext {
namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
}  // namespace

bool NoLineBreak(std::string_view text) { return text.find_first_of("\r\n") == std::string_view::npos; }

bool Contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos && NoLineBreak(text);
}

bool HasInfix(std::string_view text, std::string_view separator) {
  // A character on each side needs at least the separator's size plus two: "==" needs four
  // characters, as in "a==b".
  if (separator.empty() || text.size() < separator.size() + 2 || !NoLineBreak(text)) return false;
  // Any occurrence that leaves a character on both sides will do.
  std::size_t pos = text.find(separator, 1);
  // The first occurrence from index 1 is the earliest usable one, so if it leaves nothing after
  // it, no later one can.
  return pos != std::string_view::npos && pos + separator.size() < text.size();
}

bool IsBracketed(std::string_view text) {
  return text.size() >= 2 && text.front() == '[' && text.back() == ']' && NoLineBreak(text);
}

bool IsComment(std::string_view text) {
  return text.size() >= 2 && text[0] == '/' && text[1] == '/' && NoLineBreak(text);
}

bool NamesVariable(std::string_view text) {
  if (!NoLineBreak(text)) return false;
  // Stepping one past each hit still finds overlapping ones, as in "vvar1"; only a digit right
  // after "var" counts.
  for (std::size_t pos = text.find("var"); pos != std::string_view::npos; pos = text.find("var", pos + 1)) {
    if (pos + 3 < text.size() && IsDigit(text[pos + 3])) return true;
  }
  return false;
}

bool HoldsDigit(std::string_view text) {
  if (!NoLineBreak(text)) return false;
  for (char c : text)
    if (IsDigit(c)) return true;
  return false;
}

std::vector<std::string> SplitAt(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  if (separator.empty()) {
    // An empty separator gives the whole text as one piece, or nothing for empty text.
    if (!text.empty()) pieces.emplace_back(text);
    return pieces;
  }
  std::size_t start = 0;
  while (true) {
    std::size_t pos = text.find(separator, start);
    if (pos == std::string_view::npos) {
      // Only a non-empty tail is kept: "a,b," gives {a, b}, while ",a" gives {"", a}.
      if (start < text.size()) pieces.emplace_back(text.substr(start));
      break;
    }
    pieces.emplace_back(text.substr(start, pos - start));
    start = pos + separator.size();
  }
  return pieces;
}

std::vector<int> ExtractIntegers(std::string_view text) {
  std::vector<int> values;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    std::size_t digitsStart = i;
    while (digitsStart < n && text[digitsStart] == '-') ++digitsStart;
    if (digitsStart < n && IsDigit(text[digitsStart])) {
      std::size_t end = digitsStart;
      while (end < n && IsDigit(text[end])) ++end;
      // The substring starts at i, so the minus signs are read too: "x-3" yields -3.
      values.push_back(ParseLenientInt(std::string(text.substr(i, end - i))));
      i = end;
    } else {
      // A run of minus signs not followed by a digit starts no match, and
      // neither does any position inside it.
      i = digitsStart > i ? digitsStart : i + 1;
    }
  }
  return values;
}

std::vector<std::string> BraceGroups(std::string_view text) {
  std::vector<std::string> groups;
  std::size_t i = text.find('{');
  while (i != std::string_view::npos) {
    std::size_t close = text.find_first_of("{}", i + 1);
    if (close == std::string_view::npos) break;
    if (text[close] == '}') {
      groups.emplace_back(text.substr(i + 1, close - i - 1));
      i = text.find('{', close + 1);
    } else {
      // For "{a{b}" the scan restarts at the inner brace and yields "b".
      i = close;  // a brace inside: the group starts at the inner one
    }
  }
  return groups;
}

int FirstHexColour(std::string_view text) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    run = IsHexDigit(text[i]) ? run + 1 : 0;
    // Six consecutive hex digits end the search, so "1234567" reads 0x123456.
    if (run == 6) {
      unsigned value = 0;
      for (std::size_t k = i - 5; k <= i; ++k) {
        char c = text[k];
        // Any non-digit at or above 'a' is lowercase here, since uppercase letters sort below it.
        int d = IsDigit(c) ? c - '0' : (c >= 'a' ? c - 'a' + 10 : c - 'A' + 10);
        value = value * 16 + static_cast<unsigned>(d);
      }
      return static_cast<int>(value);
    }
  }
  return 0;
}

}  // namespace scripttext
