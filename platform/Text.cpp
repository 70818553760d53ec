// Text: fonts installed from memory, face-name resolution, glyph fallback to
// system faces, and text drawn from cached rendered runs.
//
// Sizes: a font of size N is opened so that its em is N pixels (SDL_ttf at
// 72 dpi, point size N). The y of a draw is the top of the em box (the
// ideographic em's top, 0.88 em above the baseline), so an N-pixel text fills
// y .. y + N as the screens' layouts expect; the font's taller line box would
// push every text a few pixels down. A line feed moves down by the font's line
// skip.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/Internal.h"

namespace platform {
namespace {

constexpr std::size_t kRunCacheBytes = 2 * 1024 * 1024;  // per font
constexpr std::size_t kWidthCacheEntries = 4096;         // per font
constexpr std::size_t kMaxLineBytes = 4096;              // longer lines are cut

std::uint16_t Be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t Be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

void AppendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The family, typographic family and full names (name ids 1, 4, 16) of the
// face at `offset` of an sfnt file, every bound checked against the data.
std::vector<std::string> FaceNames(const std::vector<std::uint8_t>& d, std::size_t offset) {
  std::vector<std::string> names;
  if (offset + 12 > d.size()) return names;
  unsigned numTables = Be16(&d[offset + 4]);
  std::size_t nameOff = 0, nameLen = 0;
  for (unsigned i = 0; i < numTables; ++i) {
    std::size_t rec = offset + 12 + static_cast<std::size_t>(i) * 16;
    if (rec + 16 > d.size()) return names;
    if (std::memcmp(&d[rec], "name", 4) == 0) {
      nameOff = Be32(&d[rec + 8]);
      nameLen = Be32(&d[rec + 12]);
    }
  }
  if (nameOff == 0 || nameOff + 6 > d.size() || nameLen > d.size() - nameOff) return names;
  const std::uint8_t* t = &d[nameOff];
  unsigned count = Be16(t + 2);
  std::size_t storage = Be16(t + 4);
  for (unsigned i = 0; i < count; ++i) {
    std::size_t rec = 6 + static_cast<std::size_t>(i) * 12;
    if (rec + 12 > nameLen) break;
    unsigned platformId = Be16(t + rec), nameId = Be16(t + rec + 6);
    std::size_t len = Be16(t + rec + 8), off = Be16(t + rec + 10);
    if (nameId != 1 && nameId != 4 && nameId != 16) continue;
    if (storage + off + len > nameLen) continue;
    const std::uint8_t* s = t + storage + off;
    std::string name;
    if (platformId == 0 || platformId == 3) {  // UTF-16BE (no surrogate pairs in font names here)
      for (std::size_t k = 0; k + 1 < len; k += 2) AppendUtf8(name, Be16(s + k));
    } else if (platformId == 1) {
      for (std::size_t k = 0; k < len; ++k)
        if (s[k] < 0x80) name += static_cast<char>(s[k]);
    }
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

// Offsets of the faces in an sfnt file or collection.
std::vector<std::size_t> FaceOffsets(const std::vector<std::uint8_t>& d) {
  std::vector<std::size_t> offsets;
  if (d.size() < 12) return offsets;
  if (std::memcmp(d.data(), "ttcf", 4) == 0) {
    std::uint32_t n = Be32(&d[8]);
    for (std::uint32_t i = 0; i < n && i < 64; ++i) {
      std::size_t at = 12 + static_cast<std::size_t>(i) * 4;
      if (at + 4 > d.size()) break;
      offsets.push_back(Be32(&d[at]));
    }
  } else {
    offsets.push_back(0);
  }
  return offsets;
}

// The system's two faces, asked for by names their files do not carry: the
// family names they go by, and which of the files installed at start-up
// serves them when no family matches.
struct FaceAlias {
  const char* asked;
  int fileOrder;
  const char* families[4];
};
constexpr FaceAlias kAliases[] = {
    {"m+ 1p medium", 0, {"m plus 1 medium", "m plus 1", "m+ 1p medium", "m+ 1p"}},
    {"m+ 1m medium", 1, {"m plus 1 code medium", "m plus 1 code", "m+ 1m medium", "m+ 1m"}},
};

const InstalledFont* ResolveFace(const char* face) {
  const auto& fonts = S().installedFonts;
  if (fonts.empty()) return nullptr;
  std::string asked = Lower(face ? face : "");
  auto byFamily = [&](const std::string& family) -> const InstalledFont* {
    for (const InstalledFont& f : fonts)
      for (const std::string& n : f.familyNames)
        if (Lower(n) == family) return &f;
    return nullptr;
  };
  for (const FaceAlias& alias : kAliases) {
    if (asked != alias.asked) continue;
    for (const char* family : alias.families)
      if (family)
        if (const InstalledFont* f = byFamily(family)) return f;
    for (const InstalledFont& f : fonts)
      if (f.fileOrder == alias.fileOrder) return &f;
  }
  if (!asked.empty())
    if (const InstalledFont* f = byFamily(asked)) return f;
  return &fonts.front();
}

// Glyph fallback. The system faces lack many characters that scenarios use
// (brackets such as 【】, ※ ★ ♪ ①, JIS kanji beyond the common set, and
// the hanzi and hangul of Chinese and Korean texts). A character the font's
// own face lacks is drawn with the first face of its chain that has it, at the
// same size and on the same baseline. VL Gothic comes first: it is drawn from
// the same M+ design, with the JIS kanji and symbols filled in. Noto Sans CJK
// covers what is left of the four East Asian code pages. The faces are opened
// only when a character first needs them, so a text that the system faces
// cover costs nothing; a face missing on the machine is skipped.
struct FallbackFile {
  const char* path;
  int faceIndex;
};
constexpr FallbackFile kProportionalFallbacks[] = {
    {"/usr/share/fonts/truetype/vlgothic/VL-PGothic-Regular.ttf", 0},
    {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0},  // Noto Sans CJK JP
};
constexpr FallbackFile kFixedFallbacks[] = {
    {"/usr/share/fonts/truetype/vlgothic/VL-Gothic-Regular.ttf", 0},
    {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0},
};

void CloseFallbackFaces() {
  State& s = S();
  for (FallbackFace& face : s.fallbackFaces)
    if (face.ttf) TTF_CloseFont(face.ttf);
  s.fallbackFaces.clear();
  s.proportionalChain.clear();
  s.fixedChain.clear();
  s.fallbackChainsReady = false;
}

// Index of the face in fallbackFaces, added when new (a file shared by both
// chains is opened once).
int FallbackIndex(const std::string& path, int faceIndex) {
  auto& faces = S().fallbackFaces;
  for (std::size_t i = 0; i < faces.size(); ++i)
    if (faces[i].path == path && faces[i].faceIndex == faceIndex) return static_cast<int>(i);
  FallbackFace face;
  face.path = path;
  face.faceIndex = faceIndex;
  faces.push_back(std::move(face));
  return static_cast<int>(faces.size() - 1);
}

void SetUpFallbackChains(const std::vector<std::pair<std::string, int>>* override) {
  CloseFallbackFaces();
  State& s = S();
  s.fallbackChainsReady = true;
  if (override) {
    for (const auto& [path, index] : *override) {
      int i = FallbackIndex(path, index);
      s.proportionalChain.push_back(i);
      s.fixedChain.push_back(i);
    }
    return;
  }
  for (const FallbackFile& f : kProportionalFallbacks)
    s.proportionalChain.push_back(FallbackIndex(f.path, f.faceIndex));
  for (const FallbackFile& f : kFixedFallbacks) s.fixedChain.push_back(FallbackIndex(f.path, f.faceIndex));
}

TTF_Font* OpenedFallback(FallbackFace& face) {
  if (!face.tried) {
    face.tried = true;
    // Read from the file as glyphs are needed (FreeType streams it), not
    // loaded whole: the CJK collection is tens of megabytes.
    face.ttf = TTF_OpenFontIndex(face.path.c_str(), 16, face.faceIndex);
    face.size = face.ttf ? 16 : 0;
  }
  return face.ttf;
}

// The fallback face that draws a character the font's own face lacks, or
// null when no face of the chain has it.
FallbackFace* FallbackFor(const Font& f, std::uint32_t cp) {
  State& s = S();
  for (int i : f.fixedPitch ? s.fixedChain : s.proportionalChain) {
    FallbackFace& face = s.fallbackFaces[static_cast<std::size_t>(i)];
    if (TTF_Font* ttf = OpenedFallback(face))
      if (TTF_GlyphIsProvided32(ttf, cp)) return &face;
  }
  return nullptr;
}

// Decodes the UTF-8 character at text[i]; *len receives its bytes. An invalid
// or cut sequence gives 0 with a length of one byte.
std::uint32_t DecodeUtf8(const std::string& text, std::size_t i, std::size_t* len) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  *len = 1;
  if (c < 0x80) return c;
  std::size_t need = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (need == 0 || i + need > text.size()) return 0;
  std::uint32_t cp = c & (0xFF >> (need + 1));
  for (std::size_t k = 1; k < need; ++k) {
    unsigned char t = static_cast<unsigned char>(text[i + k]);
    if ((t & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (t & 0x3F);
  }
  *len = need;
  return cp;
}

// A stretch of one line drawn with one face: null face = the font's own.
struct Segment {
  FallbackFace* face = nullptr;
  std::string text;
};

// Cuts a line into stretches by the face that draws each character. A line
// that the font's own face covers stays one segment, drawn exactly as before
// (kerning included).
std::vector<Segment> SegmentsOf(const Font& f, const std::string& line) {
  std::vector<Segment> segments;
  for (std::size_t i = 0; i < line.size();) {
    std::size_t len = 1;
    std::uint32_t cp = DecodeUtf8(line, i, &len);
    FallbackFace* face = nullptr;
    if (cp >= 0x20 && !TTF_GlyphIsProvided32(f.ttf, cp)) face = FallbackFor(f, cp);
    if (segments.empty() || segments.back().face != face) segments.push_back(Segment{face, {}});
    segments.back().text.append(line, i, len);
    i += len;
  }
  return segments;
}

// The TTF_Font that draws a segment, set to the font's size.
TTF_Font* FaceOf(const Font& f, const Segment& segment) {
  if (!segment.face) return f.ttf;
  if (segment.face->size != f.size) {
    // A face that cannot take the size leaves the characters to the own face.
    if (TTF_SetFontSize(segment.face->ttf, f.size) != 0) return f.ttf;
    segment.face->size = f.size;
  }
  return segment.face->ttf;
}

// The run of one line of text, rendered once and kept while it is used.
const RenderedRun* RunOf(Font& f, const std::string& line) {
  auto it = f.runs.find(line);
  if (it != f.runs.end()) {
    f.lru.splice(f.lru.end(), f.lru, it->second.lruPos);
    return &it->second.run;
  }
  // Each segment rendered by its face, placed on the own face's baseline.
  struct Piece {
    SDL_Surface* surface;
    int x, y;
  };
  std::vector<Piece> pieces;
  SDL_Color white{255, 255, 255, 255};
  const int baseline = TTF_FontAscent(f.ttf);
  int penX = 0, top = 0, bottom = 0;
  for (const Segment& segment : SegmentsOf(f, line)) {
    TTF_Font* ttf = FaceOf(f, segment);
    SDL_Surface* surface = f.antialiased ? TTF_RenderUTF8_Blended(ttf, segment.text.c_str(), white)
                                         : TTF_RenderUTF8_Solid(ttf, segment.text.c_str(), white);
    if (!surface) continue;
    int y = ttf != f.ttf ? baseline - TTF_FontAscent(ttf) : 0;
    pieces.push_back(Piece{surface, penX, y});
    top = std::min(top, y);
    bottom = std::max(bottom, y + surface->h);
    penX += surface->w;
  }
  if (pieces.empty()) return nullptr;
  RenderedRun run;
  run.width = penX;
  run.height = bottom - top;
  run.top = top;
  run.coverage.assign(static_cast<std::size_t>(run.width) * run.height, 0);
  for (const Piece& piece : pieces) {
    SDL_Surface* surface = piece.surface;
    if (SDL_LockSurface(surface) == 0) {
      for (int y = 0; y < surface->h; ++y) {
        const std::uint8_t* row =
            static_cast<const std::uint8_t*>(surface->pixels) + static_cast<std::size_t>(y) * surface->pitch;
        std::uint8_t* cov = run.coverage.data() + static_cast<std::size_t>(piece.y - top + y) * run.width + piece.x;
        if (surface->format->BytesPerPixel == 4) {
          const auto* px = reinterpret_cast<const std::uint32_t*>(row);
          Uint32 amask = surface->format->Amask;
          int ashift = surface->format->Ashift;
          for (int x = 0; x < surface->w; ++x) cov[x] = static_cast<std::uint8_t>((px[x] & amask) >> ashift);
        } else {  // 8-bit palette of the unsmoothed renderer: index 0 is the background
          for (int x = 0; x < surface->w; ++x) cov[x] = row[x] ? 255 : 0;
        }
      }
      SDL_UnlockSurface(surface);
    }
    SDL_FreeSurface(surface);
  }
  std::size_t bytes = run.coverage.size() + line.size() + 64;
  while (!f.lru.empty() && f.cachedBytes + bytes > kRunCacheBytes) {
    auto old = f.runs.find(f.lru.front());
    f.cachedBytes -= old->second.run.coverage.size() + old->first.size() + 64;
    f.runs.erase(old);
    f.lru.pop_front();
  }
  f.lru.push_back(line);
  auto& entry = f.runs[line];
  entry.run = std::move(run);
  entry.lruPos = std::prev(f.lru.end());
  f.cachedBytes += bytes;
  return &entry.run;
}

int LineWidth(Font& f, const std::string& line) {
  if (line.empty()) return 0;
  auto it = f.widths.find(line);
  if (it != f.widths.end()) return it->second;
  int total = 0;
  for (const Segment& segment : SegmentsOf(f, line)) {
    int w = 0, h = 0;
    if (TTF_SizeUTF8(FaceOf(f, segment), segment.text.c_str(), &w, &h) == 0) total += w;
  }
  if (f.widths.size() >= kWidthCacheEntries) f.widths.clear();
  f.widths.emplace(line, total);
  return total;
}

// Splits a text at line feeds (a CR before the LF is dropped); each line is
// cut to a bounded length at a character boundary.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxLineBytes) {
      std::size_t cut = kMaxLineBytes;
      while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
      line.resize(cut);
    }
    lines.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

void StartText() {
  State& s = S();
  if (!s.ttfStarted && TTF_Init() == 0) s.ttfStarted = true;
  if (!s.fallbackChainsReady) SetUpFallbackChains(nullptr);
}

void StopText() {
  State& s = S();
  for (auto& [handle, font] : s.fonts)
    if (font->ttf) TTF_CloseFont(font->ttf);
  s.fonts.clear();
  s.installedFonts.clear();
  s.installedFileCount = 0;
  CloseFallbackFaces();
}

void ReleaseFont(int handle) {
  State& s = S();
  auto it = s.fonts.find(handle);
  if (it == s.fonts.end()) return;
  if (it->second->ttf) TTF_CloseFont(it->second->ttf);
  s.fonts.erase(it);
}

}  // namespace platform

using namespace platform;

int InstallFontFromMemory(const void* data, std::size_t size) {
  State& s = S();
  StartText();
  if (!s.ttfStarted || !data || size < 12 || size > 0x7FFFFFFF) return 0;
  auto copy = std::make_shared<const std::vector<std::uint8_t>>(static_cast<const std::uint8_t*>(data),
                                                                static_cast<const std::uint8_t*>(data) + size);
  std::vector<std::size_t> offsets = FaceOffsets(*copy);
  int installed = 0;
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    // Only faces that FreeType actually opens count as installed.
    SDL_RWops* rw = SDL_RWFromConstMem(copy->data(), static_cast<int>(copy->size()));
    if (!rw) continue;
    TTF_Font* probe = TTF_OpenFontIndexRW(rw, 1, 16, static_cast<long>(i));
    if (!probe) continue;
    TTF_CloseFont(probe);
    InstalledFont f;
    f.data = copy;
    f.faceIndex = static_cast<int>(i);
    f.familyNames = FaceNames(*copy, offsets[i]);
    f.fileOrder = s.installedFileCount;
    s.installedFonts.push_back(std::move(f));
    ++installed;
  }
  if (installed > 0) ++s.installedFileCount;
  return installed;
}

FontHandle CreateTextFont(const char* face, int size, int, int type) {
  State& s = S();
  const InstalledFont* installed = ResolveFace(face);
  if (!installed) return -1;
  if (size <= 0) size = 16;  // the kit's default size
  size = std::min(size, 512);
  SDL_RWops* rw = SDL_RWFromConstMem(installed->data->data(), static_cast<int>(installed->data->size()));
  if (!rw) return -1;
  TTF_Font* ttf = TTF_OpenFontIndexRW(rw, 1, size, installed->faceIndex);
  if (!ttf) return -1;
  int handle = NewHandle();
  if (handle < 0) {
    TTF_CloseFont(ttf);
    return -1;
  }
  auto font = std::make_unique<Font>();
  font->ttf = ttf;
  font->data = installed->data;
  font->size = size;
  font->antialiased = type < 0 || (type & FontAntialiased) != 0;
  font->lineStep = std::max(1, TTF_FontLineSkip(ttf));
  font->lineHeight = std::max(1, TTF_FontHeight(ttf));
  font->topInset = std::max(0, TTF_FontAscent(ttf) - static_cast<int>(std::lround(size * 0.88)));
  // Monospaced faces take the monospaced fallback chain: their narrow and
  // wide letters have one advance.
  int iAdvance = 0, mAdvance = 0, minx, maxx, miny, maxy;
  if (TTF_GlyphMetrics32(ttf, 'i', &minx, &maxx, &miny, &maxy, &iAdvance) == 0 &&
      TTF_GlyphMetrics32(ttf, 'M', &minx, &maxx, &miny, &maxy, &mAdvance) == 0)
    font->fixedPitch = iAdvance > 0 && iAdvance == mAdvance;
  font->face = face ? face : "";
  font->path = installed->familyNames.empty() ? font->face : installed->familyNames.front();
  s.fonts[handle] = std::move(font);
  return handle;
}

int DrawFormattedTextV(int x, int y, unsigned int color, FontHandle handle, const char* format,
                       const std::vector<FormatArg>& args) {
  Font* font = FindFont(handle);
  if (!font) return -1;
  std::string text = FormatText(format, args);
  std::vector<std::string> lines = SplitLines(text);
  long long lineY = y;
  int widest = 0;
  for (const std::string& line : lines) {
    if (line.empty()) {
      lineY += font->lineStep;
      continue;
    }
    const long long top = lineY - font->topInset;
    // A fallback face may reach a little above or below the line box.
    const long long margin = font->size;
    bool visible = top - margin < kScreenHeight && top + font->lineHeight + margin > 0 && x < kScreenWidth;
    if (S().headless) widest = std::max(widest, LineWidth(*font, line));
    if (visible)
      if (const RenderedRun* run = RunOf(*font, line))
        if (top + run->top < kScreenHeight && top + run->top + run->height > 0)
          BlitCoverage(x, static_cast<int>(top + run->top), *run, color);
    lineY += font->lineStep;
  }
  // The record spans the text: right edge of the widest line, bottom of the last.
  RecordDraw(headless::DrawRecord::Text, handle, x, y, SatAdd(x, widest), SatAdd(lineY, 0), true, std::move(text),
             color & 0xFFFFFF);
  return 0;
}

int MeasureTextWidth(const char* text, int byteLength, FontHandle handle) {
  Font* font = FindFont(handle);
  if (!font || !text) return -1;
  std::size_t len = std::strlen(text);
  if (byteLength >= 0 && static_cast<std::size_t>(byteLength) < len) {
    len = static_cast<std::size_t>(byteLength);
    // A length that ends inside a character measures up to that character.
    std::size_t start = len;
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
    if (start > 0) {
      unsigned char lead = static_cast<unsigned char>(text[start - 1]);
      std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
      if (len - (start - 1) < need) len = start - 1;
    }
  }
  int widest = 0;
  for (const std::string& line : SplitLines(std::string(text, len))) widest = std::max(widest, LineWidth(*font, line));
  return widest;
}

namespace headless {

void SetFallbackFaces(const std::vector<std::pair<std::string, int>>& faces) { SetUpFallbackChains(&faces); }

std::string FaceOfChar(int font, unsigned codePoint) {
  Font* f = FindFont(font);
  if (!f) return "";
  if (TTF_GlyphIsProvided32(f->ttf, codePoint)) return f->path;
  FallbackFace* face = FallbackFor(*f, codePoint);
  if (!face) return "";
  const char* family = TTF_FontFaceFamilyName(face->ttf);
  return family ? family : face->path;
}

}  // namespace headless
