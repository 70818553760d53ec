// Code-page services over glibc iconv. The byte pages get two tables each,
// built once on first use: code -> code point and code point -> code, so that
// scoring a 1 MiB sample against nine pages costs table look-ups, not calls.
#include "platform/services/CodePage.h"

#include <iconv.h>

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

// The page the program's own narrow strings are in; SelectProgramCodePage sets it back to UTF-8
// and returns it, and wideCodePage to UTF-16LE.
int programCodePage = CodePageUtf8;
int wideCodePage = CodePageUtf16Le;

namespace {

// Marks a code a page does not define; it lies above every code point (at most 0x10FFFF), so it
// can never be confused with a real mapping.
constexpr std::uint32_t kUndefined = 0xFFFFFFFFu;

bool IsBytePage(int page) {
  switch (page) {
    case CodePageShiftJis:
    case CodePageGbk:
    case CodePageUhc:
    case CodePageBig5:
    case CodePageWestern:
    case CodePageAscii: return true;
    default: return false;
  }
}

bool IsUnicodePage(int page) {
  switch (page) {
    case CodePageUtf8:
    case CodePageUtf16Le:
    case CodePageUtf16Be:
    case CodePageUtf32Le:
    case CodePageUtf32Be: return true;
    default: return false;
  }
}

// Shift-JIS leads are 0x81–0x9F and 0xE0–0xFC, so a byte such as 0xA1 stands alone there; the
// other three pages treat every byte from 0x80 up as a lead.
bool IsDoubleByteLead(unsigned char b, int page) {
  switch (page) {
    case CodePageShiftJis: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case CodePageGbk:
    case CodePageUhc:
    case CodePageBig5: return b >= 0x80;
    default: return false;
  }
}

// The names glibc's iconv knows these pages by; any other page has none.
const char* IconvName(int page) {
  switch (page) {
    case CodePageShiftJis: return "CP932";
    case CodePageGbk: return "CP936";
    case CodePageUhc: return "CP949";
    case CodePageBig5: return "CP950";
    case CodePageWestern: return "CP1252";
    default: return nullptr;
  }
}

// Converts one byte sequence to exactly one code point, or kUndefined.
std::uint32_t ConvertOne(iconv_t cd, const unsigned char* bytes, std::size_t n) {
  // Resets the converter's shift state so a sequence left half-read by the previous call cannot
  // change this one's result.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[4];
  // Callers pass one or two bytes, which fit the four-byte buffer.
  std::memcpy(in, bytes, n);
  char* inPtr = in;
  std::size_t inLeft = n;
  std::uint32_t out[4];
  char* outPtr = reinterpret_cast<char*>(out);
  std::size_t outLeft = sizeof out;
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return kUndefined;
  // The input must be used up and give exactly one four-byte UTF-32 unit; a sequence that yields
  // two code points, or leaves bytes over, counts as undefined.
  if (inLeft != 0 || sizeof out - outLeft != 4) return kUndefined;
  return out[0];
}

// toUnicode is indexed by a single byte (0–255) or by lead << 8 | trail; fromUnicode is built
// later and separately under fromOnce.
struct ByteTable {
  std::vector<std::uint32_t> toUnicode;    // indexed by character code
  std::vector<std::uint16_t> fromUnicode;  // indexed by BMP code point, 0 = none
  std::once_flag fromOnce;
};

// Slots 0–3 hold the four East Asian pages and slot 4 any other page; each slot is built once
// under its own once_flag, so concurrent first calls wait for one build.
ByteTable& TableOf(int page) {
  static std::array<std::unique_ptr<ByteTable>, 5> tables;
  static std::array<std::once_flag, 5> once;
  int i = page == CodePageShiftJis ? 0
          : page == CodePageGbk    ? 1
          : page == CodePageUhc    ? 2
          : page == CodePageBig5   ? 3
                                   : 4;
  std::call_once(once[i], [&] {
    auto t = std::make_unique<ByteTable>();
    t->toUnicode.assign(65536, kUndefined);
    iconv_t cd = iconv_open("UTF-32LE", IconvName(page));
    // If iconv cannot open the page, the table stays all kUndefined and every code of the page is
    // undefined.
    if (cd != reinterpret_cast<iconv_t>(-1)) {
      unsigned char b[2];
      for (int lead = 0; lead < 256; ++lead) {
        b[0] = static_cast<unsigned char>(lead);
        if (!IsDoubleByteLead(b[0], page)) {
          // Byte 0 maps to code point 0 without asking iconv; a lead byte's own entry stays
          // kUndefined, since a lead alone is no character.
          t->toUnicode[lead] = lead == 0 ? 0 : ConvertOne(cd, b, 1);
          continue;
        }
        // Trail 0 is never tried, so lead << 8 | 0 stays undefined; Shift-JIS 0x82 0xA0, for
        // example, is stored at 0x82A0.
        for (int trail = 1; trail < 256; ++trail) {
          b[1] = static_cast<unsigned char>(trail);
          t->toUnicode[(lead << 8) | trail] = ConvertOne(cd, b, 2);
        }
      }
      iconv_close(cd);
    }
    tables[i] = std::move(t);
  });
  return *tables[i];
}

// Builds the reverse table on first use, after TableOf has built the forward one it checks
// against; 0 means no mapping, which is why code point 0 and code 0 are left out.
const std::vector<std::uint16_t>& FromUnicodeOf(int page) {
  ByteTable& t = TableOf(page);
  std::call_once(t.fromOnce, [&] {
    t.fromUnicode.assign(65536, 0);
    iconv_t cd = iconv_open(IconvName(page), "UTF-32LE");
    // On failure every entry stays 0, so every RecodeChar into this page gives 0.
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    for (std::uint32_t cp = 1; cp < 0x10000; ++cp) {
      // Surrogates are not scalar values and have no encoding.
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      char* inPtr = reinterpret_cast<char*>(&cp);
      std::size_t inLeft = 4;
      unsigned char out[8];
      char* outPtr = reinterpret_cast<char*>(out);
      std::size_t outLeft = sizeof out;
      if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) continue;
      std::size_t n = sizeof out - outLeft;
      // Two output bytes form lead << 8 | trail, the same index toUnicode uses; any longer output
      // is dropped.
      unsigned code = n == 1 ? out[0] : n == 2 ? (out[0] << 8) | out[1] : 0;
      // Keep only mappings that come back to the same character.
      if (code != 0 && code < 65536 && t.toUnicode[code] == cp) t.fromUnicode[cp] = static_cast<std::uint16_t>(code);
    }
    iconv_close(cd);
  });
  return t.fromUnicode;
}

// The characters that at least one of the four East Asian pages defines: the
// test of a valid character in a Unicode page.
std::atomic<bool> repertoireBuilt{false};

// The set of BMP code points any of the four pages defines; building it builds all four forward
// tables.
const std::bitset<65536>& EastAsianRepertoire() {
  static std::bitset<65536> set;
  static std::once_flag once;
  std::call_once(once, [] {
    for (int page : {CodePageShiftJis, CodePageGbk, CodePageUhc, CodePageBig5}) {
      for (std::uint32_t u : TableOf(page).toUnicode)
        if (u != kUndefined && u < 0x10000) set.set(u);
    }
    // Set only after the set is filled, so EncodingTablesBuilt turns true once everything is
    // ready.
    repertoireBuilt = true;
  });
  return set;
}

// The tables the detection of a file's encoding needs, in the order
// BuildNextEncodingTable makes them; how many of them are made.
constexpr int kEncodingTables = 5;
// Steps BuildNextEncodingTable has taken, 0 to kEncodingTables.
int encodingTablesBuilt = 0;

// The caller must have a whole unit of bytes at p; a byte page reads a single byte.
unsigned ReadUnit(const unsigned char* p, int page) {
  switch (page) {
    case CodePageUtf16Le: return p[0] | (p[1] << 8);
    case CodePageUtf16Be: return (p[0] << 8) | p[1];
    case CodePageUtf32Le: return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned>(p[3]) << 24);
    case CodePageUtf32Be: return (static_cast<unsigned>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    default: return p[0];
  }
}

// Writes the low bits of v that fit one unit of the page, the mirror of ReadUnit.
void WriteUnit(unsigned char* p, unsigned v, int page) {
  switch (page) {
    case CodePageUtf16Le:
      p[0] = v & 0xFF;
      p[1] = (v >> 8) & 0xFF;
      break;
    case CodePageUtf16Be:
      p[0] = (v >> 8) & 0xFF;
      p[1] = v & 0xFF;
      break;
    case CodePageUtf32Le:
      for (int i = 0; i < 4; ++i) p[i] = (v >> (8 * i)) & 0xFF;
      break;
    case CodePageUtf32Be:
      for (int i = 0; i < 4; ++i) p[i] = (v >> (24 - 8 * i)) & 0xFF;
      break;
    default: p[0] = v & 0xFF; break;
  }
}

// Unicode scalar values: up to 0x10FFFF, surrogates excluded.
bool IsScalar(unsigned cp) { return cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF); }

}  // namespace

int SelectProgramCodePage() {
  programCodePage = CodePageUtf8;
  wideCodePage = CodePageUtf16Le;
  return programCodePage;
}

bool IsKnownCodePage(int page) { return IsBytePage(page) || IsUnicodePage(page); }

// Spreads the table building over calls, one table a call, true while more remain: calls one to
// four build Shift-JIS, GBK, UHC and Big5, the fifth builds the repertoire and returns false. Once
// a reader has built the repertoire itself, the next call returns false at once.
bool BuildNextEncodingTable() {
  if (EncodingTablesBuilt() || encodingTablesBuilt >= kEncodingTables) return false;
  // Each step makes one table (a table made already by a read is not made
  // again): the four pages, then the repertoire that joins them.
  constexpr int kPages[] = {CodePageShiftJis, CodePageGbk, CodePageUhc, CodePageBig5};
  if (encodingTablesBuilt < 4) TableOf(kPages[encodingTablesBuilt]);
  else EastAsianRepertoire();
  ++encodingTablesBuilt;
  return !EncodingTablesBuilt();
}

bool EncodingTablesBuilt() { return repertoireBuilt; }

int CodeUnitSize(int page) {
  switch (page) {
    case CodePageUtf16Le:
    case CodePageUtf16Be: return 2;
    case CodePageUtf32Le:
    case CodePageUtf32Be: return 4;
    default: return 1;
  }
}

// Judges from the first unit only: a UTF-8 byte gives its sequence's length (old five- and
// six-byte forms included, a stray continuation byte 1), a UTF-16 high surrogate gives 4 without
// checking its partner, a byte page's lead gives 2.
int CharByteLength(const void* text, int page) {
  const auto* p = static_cast<const unsigned char*>(text);
  switch (page) {
    case CodePageUtf16Le:
    case CodePageUtf16Be: return (ReadUnit(p, page) & 0xFC00) == 0xD800 ? 4 : 2;
    case CodePageUtf32Le:
    case CodePageUtf32Be: return 4;
    case CodePageUtf8: {
      unsigned char b = p[0];
      if (b < 0x80) return 1;
      if ((b & 0xE0) == 0xC0) return 2;
      if ((b & 0xF0) == 0xE0) return 3;
      if ((b & 0xF8) == 0xF0) return 4;
      if ((b & 0xFC) == 0xF8) return 5;
      if ((b & 0xFE) == 0xFC) return 6;
      return 1;
    }
    default: return IsDoubleByteLead(p[0], page) ? 2 : 1;
  }
}

// Returns 0 both for NUL and for anything invalid or cut short; byteLength still tells how far the
// character reaches, or one unit when not even that is there.
unsigned DecodeChar(const void* text, std::size_t available, int page, int* byteLength) {
  const auto* p = static_cast<const unsigned char*>(text);
  int unit = CodeUnitSize(page);
  if (available < static_cast<std::size_t>(unit)) {
    if (byteLength) *byteLength = unit;
    return 0;
  }
  int len = CharByteLength(p, page);
  if (byteLength) *byteLength = len;
  if (available < static_cast<std::size_t>(len)) return 0;
  switch (page) {
    case CodePageUtf8: {
      unsigned char b = p[0];
      if (len == 1) return b < 0x80 ? b : 0;
      // Keeps the payload bits of the lead byte: E2 82 AC has len 3, so E2 & 0x0F = 2, then (2 <<
      // 6) | 2 = 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
      unsigned cp = b & (0x7F >> len);
      for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
      }
      // The smallest value each length may carry: C0 80 decodes to 0, below 0x80, and is rejected;
      // the five- and six-byte forms always exceed 0x10FFFF.
      static constexpr unsigned kMinimum[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
      if (cp < kMinimum[len] || !IsScalar(cp)) return 0;  // over-long, surrogate or beyond Unicode
      return cp;
    }
    case CodePageUtf16Le:
    case CodePageUtf16Be: {
      unsigned u = ReadUnit(p, page);
      if (len == 4) {
        unsigned low = ReadUnit(p + 2, page);
        if ((low & 0xFC00) != 0xDC00) return 0;
        // D83D DE00 gives 0x10000 + ((0x3D << 10) | 0x200) = 0x1F600.
        return 0x10000 + (((u & 0x3FF) << 10) | (low & 0x3FF));
      }
      // A low surrogate with no high one before it is invalid.
      return (u & 0xFC00) == 0xDC00 ? 0 : u;
    }
    case CodePageUtf32Le:
    case CodePageUtf32Be: {
      unsigned u = ReadUnit(p, page);
      return IsScalar(u) ? u : 0;
    }
    case CodePageAscii: return p[0] < 0x80 ? p[0] : 0;
    default:
      if (!IsBytePage(page)) return 0;
      // Byte pages give the raw code (lead << 8 | trail), not a code point, and do not check it
      // against the page's table.
      return len == 2 ? (p[0] << 8) | p[1] : p[0];
  }
}

// Goes through the Unicode code point; 0 means unmappable, so NUL and failure look alike to
// callers. The same page on both sides returns the code unchecked.
unsigned RecodeChar(unsigned code, int fromPage, int toPage) {
  if (fromPage == toPage) return code;
  unsigned cp;
  if (IsUnicodePage(fromPage)) {
    cp = code;
  } else if (fromPage == CodePageAscii) {
    cp = code < 0x80 ? code : 0;
  } else if (IsBytePage(fromPage)) {
    // Keeps the index inside the 65536-entry table.
    if (code > 0xFFFF) return 0;
    std::uint32_t u = TableOf(fromPage).toUnicode[code];
    if (u == kUndefined) return 0;
    cp = u;
  } else {
    return 0;
  }
  if (!IsScalar(cp)) return 0;
  if (IsUnicodePage(toPage)) return cp;
  if (toPage == CodePageAscii) return cp < 0x80 ? cp : 0;
  if (!IsBytePage(toPage) || cp > 0xFFFF) return 0;
  if (cp == 0) return 0;
  return FromUnicodeOf(toPage)[cp];
}

// Byte pages (and any page not named) write a code below 0x100 as one byte, otherwise big-endian
// as two, the form DecodeChar reads; 0 when the code has no encoding or capacity is short.
int EncodeChar(unsigned code, int page, void* buffer, int capacity) {
  auto* out = static_cast<unsigned char*>(buffer);
  switch (page) {
    case CodePageUtf8: {
      if (!IsScalar(code)) return 0;
      unsigned char b[4];
      int n;
      if (code < 0x80) {
        b[0] = code;
        n = 1;
      } else if (code < 0x800) {
        b[0] = 0xC0 | (code >> 6);
        b[1] = 0x80 | (code & 0x3F);
        n = 2;
      } else if (code < 0x10000) {
        b[0] = 0xE0 | (code >> 12);
        b[1] = 0x80 | ((code >> 6) & 0x3F);
        b[2] = 0x80 | (code & 0x3F);
        n = 3;
      } else {
        b[0] = 0xF0 | (code >> 18);
        b[1] = 0x80 | ((code >> 12) & 0x3F);
        b[2] = 0x80 | ((code >> 6) & 0x3F);
        b[3] = 0x80 | (code & 0x3F);
        n = 4;
      }
      if (capacity < n) return 0;
      std::memcpy(out, b, n);
      return n;
    }
    case CodePageUtf16Le:
    case CodePageUtf16Be: {
      if (!IsScalar(code)) return 0;
      if (code < 0x10000) {
        if (capacity < 2) return 0;
        WriteUnit(out, code, page);
        return 2;
      }
      if (capacity < 4) return 0;
      unsigned v = code - 0x10000;
      WriteUnit(out, 0xD800 | (v >> 10), page);
      WriteUnit(out + 2, 0xDC00 | (v & 0x3FF), page);
      return 4;
    }
    case CodePageUtf32Le:
    case CodePageUtf32Be:
      if (!IsScalar(code) || capacity < 4) return 0;
      WriteUnit(out, code, page);
      return 4;
    default:
      if (code < 0x100) {
        if (capacity < 1) return 0;
        out[0] = static_cast<unsigned char>(code);
        return 1;
      }
      if (code > 0xFFFF || capacity < 2) return 0;
      out[0] = static_cast<unsigned char>(code >> 8);
      out[1] = static_cast<unsigned char>(code);
      return 2;
  }
}

// Characters that fail to decode, map or encode are dropped and make the result false; the rest
// are still written, so out holds a best-effort recoding.
bool RecodeString(std::string_view text, int fromPage, int toPage, std::string& out) {
  out.clear();
  bool clean = true;
  std::size_t pos = 0;
  int unit = CodeUnitSize(fromPage);
  while (pos < text.size()) {
    int len = 0;
    unsigned code = DecodeChar(text.data() + pos, text.size() - pos, fromPage, &len);
    if (len <= 0) len = unit;
    pos += static_cast<std::size_t>(len);
    bool isZero = true;
    // The bound stops a character cut short at the end from reading past text; a trailing odd byte
    // of UTF-16, if nonzero, is dropped as invalid.
    for (int i = 0; i < len && pos - len + i < text.size(); ++i)
      if (text[pos - len + i] != 0) isZero = false;
    if (code == 0 && !isZero) {
      clean = false;
      continue;
    }
    unsigned target = RecodeChar(code, fromPage, toPage);
    if (target == 0 && code != 0) {
      clean = false;
      continue;
    }
    // Eight bytes hold the longest encoding EncodeChar writes, four.
    unsigned char buf[8];
    int n = EncodeChar(target, toPage, buf, sizeof buf);
    if (n == 0) {
      clean = false;
      continue;
    }
    out.append(reinterpret_cast<const char*>(buf), n);
  }
  return clean;
}

// A negative byteLength means the text ends at a zero unit and has no other limit.
int CountChars(const char* text, int byteLength, int page) {
  if (!text) return 0;
  int unit = CodeUnitSize(page);
  std::size_t limit = byteLength < 0 ? SIZE_MAX : static_cast<std::size_t>(byteLength);
  std::size_t pos = 0;
  int count = 0;
  while (pos + unit <= limit) {
    const auto* p = reinterpret_cast<const unsigned char*>(text + pos);
    if (ReadUnit(p, page) == 0) break;
    std::size_t len = static_cast<std::size_t>(CharByteLength(p, page));
    if (byteLength < 0) {
      // Stop at a zero unit inside a multi-unit character, as at the end.
      for (std::size_t i = unit; i < len; i += unit)
        if (ReadUnit(p + i, page) == 0) {
          len = i;
          break;
        }
    }
    pos += len;
    ++count;
    // A character running past limit is still counted: UTF-8 C3 A9 with byteLength 1 counts 1.
    if (pos > limit) break;
  }
  return count;
}

// Steps over index characters but never past a zero unit, so a too-large index gives the
// terminator's address.
const char* CharAddress(const char* text, int index, int page) {
  if (!text) return text;
  int unit = CodeUnitSize(page);
  const char* p = text;
  for (int i = 0; i < index; ++i) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    if (ReadUnit(u, page) == 0) break;
    std::size_t len = static_cast<std::size_t>(CharByteLength(u, page));
    std::size_t step = unit;
    while (step < len && ReadUnit(u + step, page) != 0) step += unit;
    p += step;
  }
  return p;
}

namespace {

// The walk behind ScoreEncoding; with stopAtInvalid it ends at the first
// invalid step (the count is then of no use).
int WalkSample(const void* sample, std::size_t byteLength, int page, bool stopAtInvalid, bool* clean) {
  // On a Unicode page a character counts as valid only if one of the four East Asian pages defines
  // it, so characters outside the BMP never count; East Asian and Western byte pages check their
  // table; ASCII needs only a nonzero decode.
  const auto* p = static_cast<const unsigned char*>(sample);
  const std::size_t unit = static_cast<std::size_t>(CodeUnitSize(page));
  const bool unicode = IsUnicodePage(page);
  const std::bitset<65536>* repertoire = unicode ? &EastAsianRepertoire() : nullptr;
  const std::vector<std::uint32_t>* table =
      IsBytePage(page) && page != CodePageAscii ? &TableOf(page).toUnicode : nullptr;
  int valid = 0;
  *clean = true;
  std::size_t pos = 0;
  while (pos + unit <= byteLength) {
    if (ReadUnit(p + pos, page) == 0) break;
    int len = 0;
    unsigned code = DecodeChar(p + pos, byteLength - pos, page, &len);
    bool ok;
    if (unicode) ok = code != 0 && code < 0x10000 && repertoire->test(code);
    else if (table) ok = code != 0 && code < 65536 && (*table)[code] != kUndefined;
    else ok = code != 0;
    if (ok) {
      ++valid;
      pos += static_cast<std::size_t>(len);
    } else {
      *clean = false;
      if (stopAtInvalid) break;
      // An invalid character advances just one unit, so the walk can find the next character after
      // a stray lead byte.
      pos += unit;
    }
  }
  return valid;
}

}  // namespace

// Returns the valid characters counted over the whole sample, the basis for comparing pages;
// allValid, when given, is set to 1 only if no step failed.
int ScoreEncoding(const void* sample, std::size_t byteLength, int page, int* allValid) {
  bool clean = true;
  int valid = WalkSample(sample, byteLength, page, false, &clean);
  if (allValid) *allValid = clean ? 1 : 0;
  return valid;
}

// Stops at the first invalid character, so a bad sample is rejected without walking the rest.
bool EncodingAllValid(const void* sample, std::size_t byteLength, int page) {
  bool clean = true;
  WalkSample(sample, byteLength, page, true, &clean);
  return clean;
}
