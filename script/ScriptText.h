// Text tests of the script engine.
//
// Script files are tested with whole-line ECMAScript patterns such as
// ".*<mv>.*" or ".+==.+". The standard regex engine recurses once per
// character for such patterns and is slow on the 2047-byte lines the reader
// can hand over, so the tests here answer the same questions with plain string
// searches. One subtlety is kept: "." matches neither CR nor LF, so a text
// holding either never matches a pattern built from ".*" or ".+".
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace scripttext {

// True when the text holds no CR and no LF (what ".*" can span).
bool NoLineBreak(std::string_view text);

// ".*WORD.*" as a whole-text match: the word occurs and no line break does.
bool Contains(std::string_view text, std::string_view word);

// ".+SEP.+" as a whole-text match: the separator occurs with at least one
// character before and after it, and no line break occurs.
bool HasInfix(std::string_view text, std::string_view separator);

// "\[.*\]": a bracketed line without line breaks.
bool IsBracketed(std::string_view text);

// "//.*": a comment line.
bool IsComment(std::string_view text);

// ".*var[0-9]+.*": names a script variable.
bool NamesVariable(std::string_view text);

// "^.*[0-9]+.*$": holds a digit and no line break.
bool HoldsDigit(std::string_view text);

// The pieces between successive occurrences of the separator, scanned from
// the left without overlap; an empty last piece is not produced (the rule of
// the shared regex split).
std::vector<std::string> SplitAt(std::string_view text, std::string_view separator);

// Every match of "-*[0-9]+" (minus signs, then digits), left to right without
// overlap, each read as a lenient decimal: several minus signs read 0.
std::vector<int> ExtractIntegers(std::string_view text);

// The texts inside every brace group "\{[^\{\}]*\}", left to right.
std::vector<std::string> BraceGroups(std::string_view text);

// The first run of six hexadecimal digits ("[0-9a-fA-F]{6}") read in base 16;
// 0 when there is none.
int FirstHexColour(std::string_view text);

}  // namespace scripttext
