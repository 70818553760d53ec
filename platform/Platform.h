// The platform layer: window, frame, drawing, text, sound, keyboard and clock.
//
// Everything the program does with the machine goes through these functions;
// no SDL type appears outside platform/. Handles are plain ints: a real image,
// sound or font is never 0, a number is never handed out twice, and -1, 0 or
// a released handle make every call a silent no-op.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using ImageHandle = int;
using SoundHandle = int;
using FontHandle = int;

// ---------------------------------------------------------------------------
// Configuration before InitPlatform (kept for the start-up order; the first
// three only record their value).
int SetLogEnabled(int enabled);
int SetWindowedMode(int windowed);
int SetRunInBackground(int enabled);

// Starts the platform: window (or the headless surface), audio, the file
// access (code page, archive overlay, file handles). -1 on failure, which
// includes another running instance of the program.
int InitPlatform();
// Discards every file handle, returns to the start directory, closes audio and
// window. Safe to call when InitPlatform failed or was never called.
int ShutdownPlatform();

constexpr int BackBuffer = -2;
int SelectDrawTarget(int target);
int SetWindowTitle(const char* title);
// Resource 111 is the program icon, read from "Data/SystemFiles/icon.png".
int ApplyWindowIcon(int resourceId);

// 0 = go on, -1 = the window was closed or the platform asks to end.
int PumpMessages();
// Fills 256 entries indexed by DirectInput scan code (see Keys.h), 1 = down.
int ReadKeyboardState(unsigned char keys[256]);
// rect is unused (null clears the whole back buffer to black).
int ClearDrawTarget(const void* rect);
// Shows the composed frame (waits for the vertical retrace). 0 = success.
int PresentFrame();

// ---------------------------------------------------------------------------
// Images. Files are read through the file access, so they may come from a
// ".DXA" archive. PNG, JPEG and TIFF; any other format, a file cut short, or a
// picture whose header claims more than 16 Mi pixels (4096 x 4096) loads
// nothing, as a missing file does, and is refused before it is decoded.
ImageHandle LoadImageFile(const char* path, int notUsed = 0);
// Cuts one image into cells of cellWidth x cellHeight, row by row, into
// out[0..total-1]: cell k is at row k / across, column k % across (`down` is
// not needed for that). A cell wholly outside the image stays -1; one that
// sticks out is cut at the image's edge. -1 in every slot and result -1 when
// the file or the arguments are bad; otherwise 0.
int LoadImageCells(const char* path, int total, int across, int down, int cellWidth, int cellHeight, ImageHandle* out,
                   int notUsed = 0);
// The same loads with only the file's head read now (its header gives the
// size and refuses what LoadImageFile refuses before decoding). The frames
// read the files a bounded amount each, in the order of the loads, and image
// decoder threads decode them ahead of their draws within a budget of held
// pixels: what is on screen stays, the next in load order come first, and
// pixels not on screen are dropped when the budget needs them. A draw of an
// image not decoded (or dropped) reads and decodes it there, never waiting for
// a decoder, so it shows the same pixels as an image loaded with
// LoadImageFile. A file that is read but does not decode gives handles that
// draw nothing. Releasing a handle never waits.
ImageHandle LoadImageFileInBackground(const char* path);
int LoadImageCellsInBackground(const char* path, int total, int across, int down, int cellWidth, int cellHeight,
                               ImageHandle* out);
// The same with nothing of the file touched now, for long lists: a handle for
// any path (-1 only for none), whose file is first opened by the frames'
// reading or when its size is asked or it is drawn; one that cannot be read or
// decoded draws nothing and has no size.
// A path queued ahead with QueueImageFileAhead and not yet taken is taken
// over: the handle gets that image with whatever it holds (read bytes,
// pending or finished decoding), so its work is not begun again.
ImageHandle QueueImageFile(const char* path);
// Queues a picture that a list will load soon (when a screen before the one
// that loads it is shown): read and decoded ahead as a listed picture is, in
// the order of these calls, within the same budget, with no handle and
// nothing of the file touched now. The first QueueImageFile of the same path
// takes it over; a path already queued ahead and not taken is not queued
// again. ReleaseImagesQueuedAhead releases every one not taken (its file
// closed, its bytes and pixels freed); ShutdownPlatform does too.
void QueueImageFileAhead(const char* path);
// The image (loaded in the background) is drawn again and again, with frames
// between: it is kept decoded, or decoded again ahead of its next draw, in
// preference to pictures further ahead, as far as the budget goes with what
// is on screen and the next picture. An image shown twice is taken to come
// back without this.
void ExpectImageAgain(ImageHandle image);
// The image (loaded in the background) is to be drawn soon: what the running
// scenes show further on, said nearest first. Taken in the order of the calls
// of the round (an image said twice keeps its first place), each is decoded
// ahead, or kept, within the budget, before pictures that come back, up to
// the first that does not fit (or whose size is not read yet): that one is
// the next picture, decoded ahead whatever its size. Those after it are
// decoded ahead, or kept, only within the budget, after pictures that come
// back and before the list's pictures further ahead. If all fit, the list's
// next picture is the next picture. The calls come in rounds: BeginImagesSoon
// begins one, and a call counts until the next round begins, so that what the
// scenes said when they stopped (a pause) still counts until they run again.
// The caller says it again each round.
void BeginImagesSoon();
void ExpectImageSoon(ImageHandle image);
void ReleaseImagesQueuedAhead();
// The size from the image's header; -1 for no image and for one whose
// decoding was found to fail.
int GetImageSize(ImageHandle image, int* width, int* height);
// Top-left at (x, y). With transparent 0 the image's alpha is ignored.
int DrawImage(int x, int y, ImageHandle image, int transparent);
// Scaled into the rectangle from (x1, y1) to (x2, y2), right and bottom exclusive,
// nearest pixel. x2 < x1 (or y2 < y1) draws the image mirrored into the
// rectangle between them; an empty rectangle draws nothing.
int DrawImageStretched(int x1, int y1, int x2, int y2, ImageHandle image, int transparent);

enum BlendMode { BlendNone = 0, BlendAlpha = 1 };
// Sticky: applies to every later image and text draw.
int SetBlendMode(int mode, int opacity);
// Sticky multiplier 0..255 per channel for every later image and text draw.
int SetBrightness(int red, int green, int blue);
unsigned int MakeColor(int red, int green, int blue);

// ---------------------------------------------------------------------------
// Text.
constexpr int FontAntialiased = 2;
// Makes a font from memory of the installed faces ("M+ 1p medium" and
// "M+ 1m medium" are the system's two). -1 on failure.
// Faces: the system's two names resolve by the installed files' family names
// ("M PLUS 1 ...", "M PLUS 1 Code ..."), else to the first / second file
// installed; any other name by family name, else to the first installed font;
// with no font installed, -1. Size: the em is `size` pixels; the y of a draw is
// the top of the font's line box (its ascent above the baseline) and a line
// feed moves down by the font's line skip. thickness is not used; type without
// FontAntialiased draws unsmoothed. Size 0 or less means 16.
// A character the face lacks is drawn with the first face of a fallback chain
// that has it (VL Gothic, then Noto Sans CJK, read from the system's font
// folders when first needed), at the same size on the same baseline; widths
// count it alike. Without those faces it draws as the face's missing glyph.
FontHandle CreateTextFont(const char* face, int size, int thickness = -1, int type = FontAntialiased);
// Installs a TrueType/OpenType font file from memory for this process; the
// data is copied. Returns the number of faces installed, 0 on failure.
// Installed fonts stay until ShutdownPlatform.
int InstallFontFromMemory(const void* data, std::size_t size);

// A value given to DrawFormattedText. Only the program's own number formats
// pass values; texts from data are passed with none.
struct FormatArg {
  enum Kind { Int, Text } kind;
  long long number = 0;
  std::string text;
  FormatArg(int v) : kind(Int), number(v) {}
  FormatArg(long long v) : kind(Int), number(v) {}
  FormatArg(unsigned int v) : kind(Int), number(v) {}
  FormatArg(long v) : kind(Int), number(v) {}
  FormatArg(unsigned long v) : kind(Int), number(static_cast<long long>(v)) {}
  FormatArg(unsigned long long v) : kind(Int), number(static_cast<long long>(v)) {}
  FormatArg(const char* s) : kind(Text), text(s ? s : "") {}
  FormatArg(std::string s) : kind(Text), text(std::move(s)) {}
};
// printf-style formatting that never reads a value it was not given: "%%" is
// one percent sign, and a "%" that starts no conversion with a value is kept
// as written, so a text from data (passed with no values) draws literally.
// Supports the flags 0 and -, a width, a precision, and d i u x X c s.
std::string FormatText(const char* format, const std::vector<FormatArg>& args);
int DrawFormattedTextV(int x, int y, unsigned int color, FontHandle font, const char* format,
                       const std::vector<FormatArg>& args);
// A line feed starts a new line below, at the same x.
template <class... Args>
int DrawFormattedText(int x, int y, unsigned int color, FontHandle font, const char* format, Args&&... args) {
  return DrawFormattedTextV(x, y, color, font, format, std::vector<FormatArg>{FormatArg(std::forward<Args>(args))...});
}
// Width in pixels of the first byteLength bytes of text (-1: up to the NUL).
int MeasureTextWidth(const char* text, int byteLength, FontHandle font);

// ---------------------------------------------------------------------------
// Sound. A handle is one sound with up to `buffers` play buffers, so plays of
// the same sound may overlap. WAV, MP3, Ogg Vorbis, Opus.
// A sound effect: decoded in full when it loads if it lasts at most a few
// seconds, otherwise streamed as a sound from LoadMusicFile, with the same
// plays. -1 when the file cannot be read or decoded, or its head promises
// what its kind cannot hold (a WAV file's rate under 1000 Hz).
SoundHandle LoadSoundFile(const char* path, int buffers = 3, int unionHandle = -1);
// The same sound with its file read and decoded later: at the start of a
// frame, one such sound a frame in load order, or at once when the sound is
// first started, halted or given a volume, so that it plays exactly as one
// from LoadSoundFile would (IsSoundPlaying answers 0 for it until then, and
// does not decode it). -1 when the file does not exist; a file that then does
// not read or decode leaves a handle that does nothing, as a released one.
SoundHandle LoadSoundFileLater(const char* path, int buffers = 3);
// A streamed sound (music): the file's bytes are kept and each play decodes
// them while it sounds, so neither the track's length nor its format costs
// time at the load or memory beyond the file. It plays like a sound from
// LoadSoundFile (a looped play goes round without a gap). -1 when the file
// cannot be read or no decoder opens on it; a file that breaks part-way stops
// the play that reaches the break.
SoundHandle LoadMusicFile(const char* path, int buffers = 3);
enum PlayType { PlayInBackground = 1, PlayLooped = 3 };
// fromStart 1: from the beginning in the next buffer that is not sounding (when
// all are, the oldest play is restarted); plays halted before are forgotten.
// fromStart 0: resume every halted play where it stopped; a sound already
// sounding goes on; otherwise start it as with 1.
int StartSound(SoundHandle sound, int playType, int fromStart);
// Pauses every play of the sound, keeping the position.
int HaltSound(SoundHandle sound);
// 1 playing, 0 not, -1 invalid handle.
int IsSoundPlaying(SoundHandle sound);
// 0..255, mapped to trunc(5000 x log10(v / 255)) hundredths of a decibel,
// floor -10000.
int SetSoundVolume(int volume, SoundHandle sound);

// ---------------------------------------------------------------------------
// Clock, sleeping, handles, dialogs.
int MillisecondClock();  // 31-bit milliseconds
void Sleep(int milliseconds);
// Frees an image, sound or font alike.
int ReleaseHandle(int handle);
// A modal message box with an OK button, drawn in a window of its own with a
// face that has the text's glyphs; Return, Escape or Space closes it. The text
// also goes to stderr (only there when headless, or without a display).
void ShowMessageBox(const char* text, const char* caption);
