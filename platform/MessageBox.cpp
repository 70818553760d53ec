// The modal message box, drawn by the viewer itself.
//
// SDL's own message box cannot be relied on for this: on X11 it draws with the
// server's core fonts, and a plain X server (or Xvfb) has none that matches
// the pattern it asks for, so it fails; on Wayland it runs the external
// "zenity" program. Where it does draw, core fonts have no Japanese glyphs, so
// "フォント読込失敗" would show as an empty box. This one opens a small window
// of its own and draws the text with a TrueType face that has every glyph of
// it: one of the fonts the program installed, else a font file of the system.
#include <SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Internal.h"

namespace platform {
namespace {

constexpr int kTextPixels = 16;
constexpr int kMargin = 24;
constexpr int kMaxTextWidth = 520;
constexpr int kMinWidth = 300;
constexpr int kButtonWidth = 96, kButtonHeight = 30;

// The code points of a UTF-8 text (a malformed byte counts as itself).
std::vector<Uint32> CodePoints(const std::string& text) {
  std::vector<Uint32> out;
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    Uint32 cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    std::size_t j = i + 1;
    for (int k = 0; k < extra && j < text.size(); ++k, ++j)
      cp = (cp << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
    out.push_back(cp);
    i = j;
  }
  return out;
}

// The length in bytes of the UTF-8 character that starts at text[i].
std::size_t CharLength(const std::string& text, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  return std::min(n, text.size() - i);
}

// A face at the box's size, with the memory it was opened from kept alive.
struct BoxFont {
  TTF_Font* font = nullptr;
  std::shared_ptr<const std::vector<std::uint8_t>> data;
  ~BoxFont() {
    if (font) TTF_CloseFont(font);
  }
};

int Coverage(TTF_Font* font, const std::vector<Uint32>& needed) {
  int n = 0;
  for (Uint32 cp : needed) n += cp == '\n' || cp == ' ' || TTF_GlyphIsProvided32(font, cp) ? 1 : 0;
  return n;
}

// Font files of the system, in a fixed order: first the M PLUS face that the
// project's set-up installs (the program's own proportional face), then every
// other file under the system's font folders, sorted. Bounded, so that a
// machine with a huge font collection does not stall the message.
std::vector<std::string> SystemFontFiles() {
  std::vector<std::string> files = {"/usr/share/fonts/opentype/mplus/Mplus1-Medium.otf"};
  std::vector<std::string> found;
  for (const char* root : {"/usr/share/fonts", "/usr/local/share/fonts"}) {
    std::error_code error;
    std::filesystem::recursive_directory_iterator it(root, error), end;
    for (; !error && it != end && found.size() < 2000; it.increment(error)) {
      std::string ext = it->path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
      if (ext == ".ttf" || ext == ".otf" || ext == ".ttc") found.push_back(it->path().string());
    }
  }
  std::sort(found.begin(), found.end());
  files.insert(files.end(), found.begin(), found.end());
  return files;
}

// The first face that has every glyph of the text; else the one with most.
bool OpenBoxFont(const std::string& text, BoxFont& out) {
  std::vector<Uint32> needed = CodePoints(text);
  int best = -1;
  auto consider = [&](TTF_Font* font, std::shared_ptr<const std::vector<std::uint8_t>> data) {
    if (!font) return false;
    int n = Coverage(font, needed);
    if (n > best) {
      best = n;
      if (out.font) TTF_CloseFont(out.font);
      out.font = font;
      out.data = std::move(data);
    } else {
      TTF_CloseFont(font);
    }
    return best == static_cast<int>(needed.size());
  };
  for (const InstalledFont& f : S().installedFonts) {
    SDL_RWops* rw = SDL_RWFromConstMem(f.data->data(), static_cast<int>(f.data->size()));
    if (rw && consider(TTF_OpenFontIndexRW(rw, 1, kTextPixels, f.faceIndex), f.data)) return true;
  }
  for (const std::string& path : SystemFontFiles())
    if (consider(TTF_OpenFont(path.c_str(), kTextPixels), nullptr)) return true;
  return out.font != nullptr;
}

int TextWidth(TTF_Font* font, const std::string& text) {
  int w = 0, h = 0;
  return TTF_SizeUTF8(font, text.c_str(), &w, &h) == 0 ? w : 0;
}

// The text in lines no wider than kMaxTextWidth: at its line feeds, then at
// the last space that fits, or between characters where a line has none.
std::vector<std::string> WrapText(TTF_Font* font, const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('\n', start);
    std::string paragraph = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string line;
    for (std::size_t i = 0; i < paragraph.size();) {
      std::size_t n = CharLength(paragraph, i);
      std::string longer = line + paragraph.substr(i, n);
      if (line.empty() || TextWidth(font, longer) <= kMaxTextWidth) {
        line = longer;
        i += n;
        continue;
      }
      std::size_t space = line.rfind(' ');
      if (space != std::string::npos && space > 0) {
        lines.push_back(line.substr(0, space));
        line = line.substr(space + 1);
      } else {
        lines.push_back(line);
        line.clear();
      }
    }
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

struct BoxLayout {
  int width = 0, height = 0;
  SDL_Rect button{};
  std::vector<std::string> lines;
  int lineSkip = 0;
};

BoxLayout Layout(TTF_Font* font, const std::string& text) {
  BoxLayout l;
  l.lines = WrapText(font, text);
  l.lineSkip = TTF_FontLineSkip(font);
  int textWidth = 0;
  for (const std::string& line : l.lines) textWidth = std::max(textWidth, TextWidth(font, line));
  l.width = std::max(kMinWidth, textWidth + 2 * kMargin);
  int textBottom = kMargin + static_cast<int>(l.lines.size()) * l.lineSkip;
  l.button = {l.width - kMargin - kButtonWidth, textBottom + kMargin, kButtonWidth, kButtonHeight};
  l.height = l.button.y + kButtonHeight + kMargin * 2 / 3;
  return l;
}

void DrawText(SDL_Surface* dst, TTF_Font* font, const std::string& text, int x, int y, SDL_Color colour) {
  if (text.empty()) return;
  SDL_Surface* run = TTF_RenderUTF8_Blended(font, text.c_str(), colour);
  if (!run) return;
  SDL_Rect at{x, y, run->w, run->h};
  SDL_BlitSurface(run, nullptr, dst, &at);
  SDL_FreeSurface(run);
}

void Fill(SDL_Surface* dst, SDL_Rect r, Uint8 red, Uint8 green, Uint8 blue) {
  SDL_FillRect(dst, &r, SDL_MapRGB(dst->format, red, green, blue));
}

bool DrawBox(SDL_Window* window, TTF_Font* font, const BoxLayout& l) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface) return false;
  Fill(surface, {0, 0, surface->w, surface->h}, 0xF2, 0xF2, 0xF2);
  const SDL_Color ink{0x1E, 0x1E, 0x1E, 0xFF};
  for (std::size_t i = 0; i < l.lines.size(); ++i)
    DrawText(surface, font, l.lines[i], kMargin, kMargin + static_cast<int>(i) * l.lineSkip, ink);
  // The one button, marked as the default: Return, Escape or Space press it.
  const SDL_Rect& b = l.button;
  Fill(surface, b, 0x35, 0x84, 0xE4);
  Fill(surface, {b.x + 2, b.y + 2, b.w - 4, b.h - 4}, 0xFF, 0xFF, 0xFF);
  int labelWidth = TextWidth(font, "OK");
  DrawText(surface, font, "OK", b.x + (b.w - labelWidth) / 2, b.y + (b.h - TTF_FontHeight(font)) / 2, ink);
  return SDL_UpdateWindowSurface(window) == 0;
}

bool IsDismissKey(SDL_Keycode key) {
  return key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_ESCAPE || key == SDLK_SPACE;
}

// Shows the box and waits until it is dismissed: a dismissing key pressed
// and released while it is up (a key still held from before does not count,
// and its release does not reach the screen after the box), a click on OK, or
// the box closed. A request to end the whole program also ends the wait and
// is passed on. False when the box could not be shown at all.
bool RunBox(const std::string& caption, const std::string& text) {
  BoxFont font;
  if (!OpenBoxFont(text + "OK", font)) return false;
  BoxLayout l = Layout(font.font, text);
  SDL_Window* box = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, l.width, l.height,
                                     SDL_WINDOW_HIDDEN);
  if (!box) return false;
  State& s = S();
  if (s.window && s.windowShown) SDL_SetWindowModalFor(box, s.window);
  SDL_ShowWindow(box);
  SDL_RaiseWindow(box);
  SDL_SetWindowInputFocus(box);
  if (!DrawBox(box, font.font, l)) {
    SDL_DestroyWindow(box);
    return false;
  }
  const Uint32 id = SDL_GetWindowID(box);
  SDL_Keycode pressed = SDLK_UNKNOWN;
  bool buttonDown = false, done = false, quit = false;
  while (!done) {
    // Polled, not waited for. While a thread waits for events, SDL wakes it
    // when one is queued with an event sent to a shown window over a second X
    // connection of its own, and that can be the box; the box is destroyed
    // right after its key, and a busy server may carry out the destroy first.
    // The wake-up then fails with BadWindow, and Xlib's default handler ends
    // the whole program once that connection is synced (at the latest when
    // SDL quits). A poll never asks for a wake-up.
    SDL_Event e;
    if (!SDL_PollEvent(&e)) {
      SDL_Delay(10);
      continue;
    }
    switch (e.type) {
      case SDL_QUIT: quit = done = true; break;
      case SDL_KEYDOWN:
        if (!e.key.repeat && IsDismissKey(e.key.keysym.sym)) pressed = e.key.keysym.sym;
        break;
      case SDL_KEYUP:
        if (pressed != SDLK_UNKNOWN && e.key.keysym.sym == pressed) done = true;
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        if (e.button.windowID != id || e.button.button != SDL_BUTTON_LEFT) break;
        SDL_Point p{e.button.x, e.button.y};
        bool inside = SDL_PointInRect(&p, &l.button);
        if (e.type == SDL_MOUSEBUTTONDOWN) buttonDown = inside;
        else if (buttonDown && inside) done = true;
        break;
      }
      case SDL_WINDOWEVENT:
        if (e.window.windowID != id) break;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) done = true;
        else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
                 e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          DrawBox(box, font.font, l);
        break;
      default: break;
    }
  }
  // The box took the keyboard focus; it goes back to the viewer's window
  // before the box is destroyed. Nothing else would give it back where no
  // window manager runs: X leaves the focus of a destroyed window on no window
  // at all, and no key would reach the viewer until it was clicked. (A viewer
  // window not shown yet, after a box during start-up, takes the focus when
  // SDL maps it.)
  if (s.window && s.windowShown) {
    SDL_RaiseWindow(s.window);
    SDL_SetWindowInputFocus(s.window);
  }
  SDL_DestroyWindow(box);
  if (quit) {
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
  }
  return true;
}

void ShowWindowMessageBox(const char* caption, const char* text) {
  // Without the platform started, video (and the fonts' library) is started
  // for the box alone, and only on a display someone can see.
  bool startedVideo = false;
  if (!SDL_WasInit(SDL_INIT_VIDEO)) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return;
    startedVideo = true;
  }
  bool ttfStarted = false;
  if (IsDisplayDriver(SDL_GetCurrentVideoDriver()) && TTF_Init() == 0) {
    ttfStarted = true;
    if (!RunBox(caption, text)) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
  }
  if (ttfStarted) TTF_Quit();
  if (startedVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

}  // namespace
}  // namespace platform

using namespace platform;

void ShowMessageBox(const char* text, const char* caption) {
  State& s = S();
  const char* t = text ? text : "";
  const char* c = caption ? caption : "";
  // Also on the terminal, where a start from a shell shows it and tests read it.
  std::fprintf(stderr, "%s: %s\n", c, t);
  if (s.headless) {
    s.messageBoxes.push_back(std::string(c) + ": " + t);
    s.clockMs += s.messageBoxWaitMs;
    return;
  }
  ShowWindowMessageBox(c, t);
}
