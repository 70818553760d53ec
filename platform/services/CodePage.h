// Code pages: the program's own page, and character-level decoding, encoding
// and conversion between the pages that text files and archive names use.
//
// A "character code" is what DecodeChar yields: the code point for the Unicode
// pages (UTF-8, UTF-16, UTF-32), and for the byte pages the character's bytes
// read as one number, the lead byte high (0x82A0 is Shift-JIS "あ").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

constexpr int CodePageShiftJis = 932;
constexpr int CodePageGbk = 936;
constexpr int CodePageUhc = 949;
constexpr int CodePageBig5 = 950;
constexpr int CodePageUtf16Le = 1200;
constexpr int CodePageUtf16Be = 1201;
constexpr int CodePageWestern = 1252;
constexpr int CodePageAscii = 32764;
constexpr int CodePageUtf32Le = 32766;
constexpr int CodePageUtf32Be = 32767;
constexpr int CodePageUtf8 = 65001;

// The code page of every multibyte string of the program: UTF-8 here.
extern int programCodePage;
// The page of the kit's wide strings: UTF-16 LE.
extern int wideCodePage;

// Chooses the program's page (always UTF-8 on this platform) and the wide
// page; returns the program's page.
int SelectProgramCodePage();

// The tables behind the detection of a file's encoding (each East Asian
// page's characters, and the repertoire that tests a Unicode page) are made
// the first time a text without a byte-order mark is read, some 13 ms of
// work. Each call makes the next of them, so that screens with time to spare
// make them a piece a frame; true while some are left.
bool BuildNextEncodingTable();
// True once they are all made (by BuildNextEncodingTable or by a read).
bool EncodingTablesBuilt();

// True for the pages above.
bool IsKnownCodePage(int page);
// Bytes per code unit: 1, 2 (UTF-16) or 4 (UTF-32); 1 for unknown pages.
int CodeUnitSize(int page);
// Byte length of the character whose lead unit is at text (reads one unit).
// An invalid UTF-8 lead byte has length 1 (it decodes as 0).
int CharByteLength(const void* text, int page);
// Decodes one character from at most `available` bytes. Returns its code, or
// 0 for an invalid or incomplete sequence; *byteLength receives the bytes it
// spans (never less than one code unit).
unsigned DecodeChar(const void* text, std::size_t available, int page, int* byteLength);
// The code unchanged when the pages are equal, else the same character in the
// target page; 0 when the target page has no such character.
unsigned RecodeChar(unsigned code, int fromPage, int toPage);
// Writes the character's bytes in the page (byte pages: one byte below 0x100,
// else two, high byte first). Returns the bytes written, 0 when the capacity
// is too small or the code cannot be written in the page.
int EncodeChar(unsigned code, int page, void* buffer, int capacity);
// Converts a whole text; false when a character is invalid or missing in the
// target page (it is left out; the rest is still converted).
bool RecodeString(std::string_view text, int fromPage, int toPage, std::string& out);
// Characters in the text, up to byteLength bytes (-1: up to a zero unit).
int CountChars(const char* text, int byteLength, int page);
// Address of the character with the given index (the end of the text when the
// text has fewer characters).
const char* CharAddress(const char* text, int index, int page);
// Walks the sample in code units of the page until a zero unit or the end of
// the byteLength bytes, decoding one character per step. Returns the number
// of valid characters; *allValid is 1 exactly when no step was invalid. A
// character is valid in a byte page when the page defines it, in a Unicode
// page when it is at most U+FFFF and one of 932, 936, 949 and 950 defines it.
int ScoreEncoding(const void* sample, std::size_t byteLength, int page, int* allValid);
// ScoreEncoding's all-valid flag alone: the walk stops at the first invalid
// step, so a page the sample is not written in costs little.
bool EncodingAllValid(const void* sample, std::size_t byteLength, int page);
