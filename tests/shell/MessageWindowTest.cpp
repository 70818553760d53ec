/*
 * Tests for the message text helpers and windows: UTF-8 character counting and cutting, the layout
 * that splits text into coloured runs by colour tags and line feeds, and the frame-by-frame
 * behaviour of the character and system windows. Each window test runs frames by first setting the
 * keys with Frame and then calling Update, so Return goes through the key latch and a press counts
 * only after a frame with Return up. Slide positions, reveal counts and finish flags are checked
 * frame by frame against fixed numbers.
 */
#include <gtest/gtest.h>

#include "framework/Fonts.h"
#include "framework/Input.h"
#include "framework/MessageWindow.h"
#include "platform/Headless.h"
#include "support/Draws.h"
#include "support/FontFiles.h"
#include "support/Keys.h"
#include "support/Scratch.h"
#include "support/TestPlatform.h"

using qvtest::HoldKeys;

namespace {

// A comparable copy of one TextRun, so that whole lists of runs can be compared with EXPECT_EQ;
// the defaulted == compares the fields in order.
struct RunView {
  int x, y, colour;
  std::string text;
  int chars;
  bool operator==(const RunView&) const = default;
};

// Copies the runs in layout order, so an expected list matches layout.runs one to one.
std::vector<RunView> Runs(const MessageTextLayout& layout) {
  std::vector<RunView> out;
  for (const TextRun& r : layout.runs) out.push_back({r.x, r.y, r.colour, r.text, r.charCount});
  return out;
}

// gtest finds this overload by argument-dependent lookup and uses it in failure messages; the
// colour is printed in hex, and std::dec puts the stream back before the character count.
void PrintTo(const RunView& r, std::ostream* os) {
  *os << "(" << r.x << "," << r.y << " #" << std::hex << r.colour << std::dec << " \"" << r.text << "\" " << r.chars
      << ")";
}

// One frame with Return up (sets its latch) or down.
void Frame(bool returnDown) {
  // An empty list releases every key; each call is one frame for the latch, so a frame with Return
  // up is what lets the next Return frame count as a press.
  HoldKeys(returnDown ? std::initializer_list<int>{key::Return} : std::initializer_list<int>{});
}

// Starts a message as the commands do: new text, reveal from 0, slide in.
template <class W>
void StartMessage(W& w, const std::string& text) {
  w.SetText(text);
  // Resetting the reveal after SetText makes each message start from its first character, even
  // when the window showed a message before.
  w.window->charsShown = 0;
  w.window->textComplete = 0;
  w.OpenWithSlide();
}

using qvtest::TextDraws;

}  // namespace

TEST(TextChars, MultibyteCharactersCountAsOne) {
  // Counts UTF-8 characters rather than bytes: "aé漢😀b" is 1 + 2 + 3 + 4 + 1 bytes, so 5
  // characters.
  EXPECT_EQ(CountTextChars(""), 0);
  EXPECT_EQ(CountTextChars("abc"), 3);
  EXPECT_EQ(CountTextChars("閲覧開始"), 4);
  EXPECT_EQ(CountTextChars("aé漢😀b"), 5);
  // The lead byte E3 needs two continuation bytes and only one follows, so counting stops after
  // "ab".
  EXPECT_EQ(CountTextChars("ab\xE3\x81"), 2);  // a cut-off character ends the count
  EXPECT_EQ(CountTextChars("\x80z"), 2);       // a stray byte is a character of its own
  EXPECT_EQ(TakeCharacters("閲覧開始", 2), "閲覧");
  EXPECT_EQ(TakeCharacters("閲覧開始", 0), "");
  EXPECT_EQ(TakeCharacters("閲覧開始", 99), "閲覧開始");
  EXPECT_EQ(TakeCharacters("a😀b", 2), "a😀");
  EXPECT_EQ(TakeCharacters("ab\xE3\x81", 5), "ab");
  // E3 followed by 'A', which is not a continuation byte, yields only the E3 byte and leaves "A"
  // for the next character.
  EXPECT_EQ(TakeCharacters("\xE3"
                           "A",
                           1),
            "\xE3");  // a bad lead byte does not swallow "A"
}

TEST(MessageTextLayout, ColourTagsMakeRuns) {
  qvtest::HeadlessPlatformGuard guard;  // no fonts: widths are 0, positions still tell the lines
  // With widths of 0 every run starts at the origin (147, 402), so only colour and text tell the
  // runs apart here.
  MessageTextLayout layout(147, 402);
  layout.SetText("a[color=ff0000]b[color=00ff00]c");
  EXPECT_EQ(
      Runs(layout),
      (std::vector<RunView>{{147, 402, 0xFFFFFF, "a", 1}, {147, 402, 0xFF0000, "b", 1}, {147, 402, 0x00FF00, "c", 1}}));
  EXPECT_EQ(layout.charCount, 3);

  // Only lower-case "[color=" followed by exactly six hex digits and "]" is a tag; anything else
  // stays in the current run as plain text.
  struct Case {
    const char* text;
    std::vector<std::pair<int, std::string>> runs;  // colour, text
  } cases[] = {
      {"[color=FFAA00]x", {{0xFFAA00, "x"}}},  // upper-case digits; nothing before the tag
      {"[color=ffaa00]x", {{0xFFAA00, "x"}}},
      {"[color=ffaa]x", {{0xFFFFFF, "[color=ffaa]x"}}},        // four digits: text
      {"[Color=ffaa00]x", {{0xFFFFFF, "[Color=ffaa00]x"}}},    // wrong case: text
      {"[color=ffaa000]x", {{0xFFFFFF, "[color=ffaa000]x"}}},  // seven digits: text
      {"[color= ffaa00]x", {{0xFFFFFF, "[color= ffaa00]x"}}},
      {"facade[color=0000ff]é", {{0xFFFFFF, "facade"}, {0x0000FF, "é"}}},
      {"[color=[color=123456]z", {{0xFFFFFF, "[color="}, {0x123456, "z"}}},
      {"x[color=123456]", {{0xFFFFFF, "x"}}},  // a tag at the end makes no run
  };
  // One layout is reused for every case, so each SetText has to replace the earlier runs: got must
  // equal the case's list exactly.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    layout.SetText(c.text);
    std::vector<std::pair<int, std::string>> got;
    for (const TextRun& r : layout.runs) got.push_back({r.colour, r.text});
    EXPECT_EQ(got, c.runs);
  }
  layout.SetText("[color=ff0000]漢字[color=00ff00]かな");
  // Counts are in characters: 漢字 and かな are 6 bytes each but 2 characters, 4 in all.
  EXPECT_EQ(layout.charCount, 4);
  EXPECT_EQ(layout.runs[0].charCount, 2);
}

// Each line feed moves down 26 pixels: 50, then 76, then 102.
TEST(MessageTextLayout, LineFeeds) {
  qvtest::HeadlessPlatformGuard guard;
  MessageTextLayout layout(20, 50);
  struct Case {
    const char* text;
    std::vector<std::pair<int, std::string>> runs;  // y, text
  } cases[] = {
      {"a\nb", {{50, "a"}, {76, "b"}}},
      {"a\n", {{50, "a"}, {76, ""}}},  // the next segment would start below
      {"a\n[color=ff0000]b", {{50, "a"}, {76, ""}, {76, "b"}}},
      {"a[color=ff0000]\n", {{50, "a"}, {50, ""}}},  // a lone line feed: one empty run, no break
      {"a\n\n", {{50, "a"}, {76, ""}}},              // two at the end: down one line only
      {"\nb", {{50, ""}, {76, "b"}}},
      {"a\n\nb", {{50, "a"}, {76, ""}, {102, "b"}}},
      {"a\r\n[color=ff0000]b", {{50, "a\r"}, {50, "b"}}},  // CR before the feed: no extra line
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    layout.SetText(c.text);
    std::vector<std::pair<int, std::string>> got;
    for (const TextRun& r : layout.runs) {
      got.push_back({r.y, r.text});
      // A run on a later line starts again at the origin's x, 20.
      if (r.y != 50) {
        EXPECT_EQ(r.x, 20);
      }
    }
    EXPECT_EQ(got, c.runs);
  }
}

TEST(MessageTextLayout, PenAdvancesByTheDrawnWidthAndDrawCutsOneRun) {
  qvtest::HeadlessPlatformGuard guard;
  // The test needs real glyph widths, so it is skipped where the fonts cannot be installed.
  if (!qvtest::InstallFonts()) GTEST_SKIP() << "system fonts not installed";
  CreateFonts();
  FontHandle f16 = fontHandles[kFont16];
  MessageTextLayout layout(147, 402);
  layout.SetText("あい[color=ff0000]う%%\nえ");
  ASSERT_EQ(layout.runs.size(), 3u);
  EXPECT_EQ(layout.runs[1].x, 147 + MeasureTextWidth("あい", -1, f16));
  EXPECT_EQ(layout.runs[2].x, 147);
  // The run after the line feed is one line down: 402 + 26 = 428.
  EXPECT_EQ(layout.runs[2].y, 428);
  EXPECT_EQ(layout.charCount, 6);  // "%%" is two characters of the text

  layout.offsetY = 10;
  headless::ClearDraws();
  // Draw takes a character count: 3 covers "あい" and the first character of the red run, so that
  // run is cut to "う" and "え" is not drawn. offsetY moves the drawn text: 402 + 10 = 412.
  layout.Draw(3);
  auto texts = TextDraws();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "あい");
  EXPECT_EQ(texts[0].y, 412);
  EXPECT_EQ(texts[1].text, "う");
  EXPECT_EQ(texts[1].color, MakeColor(255, 0, 0));
  headless::ClearDraws();
  layout.Draw(32767);
  texts = TextDraws();
  ASSERT_EQ(texts.size(), 3u);
  // The run holds "う%%", but the recorded draw shows "う%".
  EXPECT_EQ(texts[1].text, "う%");  // drawn literally
  EXPECT_EQ(texts[2].text, "え");
}

TEST(CharaMessageWindow, MadeAsTheTableSays) {
  qvtest::HeadlessPlatformGuard guard;
  CharaMessageWindow w;
  // The character window's text origin is 20 right of and 50 below the window (127 + 20, 352 +
  // 50); the system window keeps the same 20 offset from x 0.
  EXPECT_EQ(w.window->x, 127);
  EXPECT_EQ(w.window->y, 352);
  EXPECT_EQ(w.window->layout->originX, 147);
  EXPECT_EQ(w.window->layout->originY, 402);
  EXPECT_EQ(w.window->markerX, 600);
  EXPECT_EQ(w.window->markerY, 450);
  EXPECT_EQ(headless::PathOf(w.window->windowImage), "Data/SystemFiles/MessageWindow.png");
  EXPECT_EQ(headless::PathOf(w.window->markerImage), "Data/SystemFiles/Enter.png");
  EXPECT_EQ(headless::PathOf(w.faceFrameImage), "Data/SystemFiles/FaceWindow.png");
  EXPECT_EQ(w.slideY, 352);
  EXPECT_EQ(w.slideMultiplier, 1);
  EXPECT_EQ(w.window->nameColour, 0xFFFFFF);
  EXPECT_EQ(w.window->blinkRunning, 1);
  auto s = CreateSystemMessageWindow();
  EXPECT_EQ(s->window->x, 0);
  EXPECT_EQ(s->window->layout->originX, 20);
  EXPECT_EQ(headless::PathOf(s->window->windowImage), "Data/SystemFiles/SystemMessageWindow.png");
}

// At multiplier 1 the window starts 96 below its rest position and rises 32 a frame, 448, 416,
// 384, 352, so the slide ends in the fourth frame.
TEST(CharaMessageWindow, SlideInThenRevealOneCharacterAFrame) {
  qvtest::HeadlessPlatformGuard guard;
  CharaMessageWindow w;
  StartMessage(w, "abc");
  std::vector<int> ys, shown;
  for (int frame = 0; frame < 9; ++frame) {
    Frame(false);
    w.Update();
    ys.push_back(w.slideY);
    shown.push_back(w.window->charsShown);
    EXPECT_EQ(w.finished, 0);
  }
  EXPECT_EQ(ys, (std::vector<int>{448, 416, 384, 352, 352, 352, 352, 352, 352}));
  // The reveal starts in the frame in which the slide ends (the fifth).
  EXPECT_EQ(shown, (std::vector<int>{0, 0, 0, 0, 1, 2, 3, 3, 3}));
  EXPECT_EQ(w.window->textComplete, 1);
  EXPECT_EQ(w.window->y, 352);
  EXPECT_EQ(w.window->layout->offsetY, 0);
}

// In the first slide frame the window is at 448, so the text is offset by 448 - 352 = 96 and not
// sideways.
TEST(CharaMessageWindow, TextFollowsTheSlide) {
  qvtest::HeadlessPlatformGuard guard;
  CharaMessageWindow w;
  StartMessage(w, "x");
  Frame(false);
  w.Update();
  EXPECT_EQ(w.window->x, 127);
  EXPECT_EQ(w.window->y, 448);
  EXPECT_EQ(w.window->layout->offsetX, 0);
  EXPECT_EQ(w.window->layout->offsetY, 96);
}

TEST(CharaMessageWindow, ReturnShowsAllThenFinishesAndHeldReturnSkipsNothing) {
  qvtest::HeadlessPlatformGuard guard;
  CharaMessageWindow w;
  StartMessage(w, "一二三四五六");
  for (int frame = 0; frame < 6; ++frame) {
    Frame(false);
    w.Update();
  }
  // Reveal ran in frames five and six only, hence 2 of the 6 characters.
  ASSERT_EQ(w.window->charsShown, 2);
  Frame(true);  // press during the reveal
  w.Update();
  // Return during the reveal shows the whole text at once (32767 characters) and marks it
  // complete, but does not finish the message.
  EXPECT_EQ(w.window->charsShown, 32767);
  EXPECT_EQ(w.window->textComplete, 1);
  EXPECT_EQ(w.finished, 0);
  // A held Return is no new press, so only the press after the release frame finishes.
  for (int frame = 0; frame < 5; ++frame) {  // still held
    Frame(true);
    w.Update();
    EXPECT_EQ(w.finished, 0);
  }
  Frame(false);
  w.Update();
  EXPECT_EQ(w.finished, 0);
  Frame(true);
  w.Update();
  EXPECT_EQ(w.finished, 1);
  // Held on into the next message: it is not skipped.
  StartMessage(w, "next");
  // Return held from before the message started never counts, because the latch never sees it up.
  for (int frame = 0; frame < 20; ++frame) {
    Frame(true);
    w.Update();
    EXPECT_EQ(w.finished, 0);
  }
}

TEST(CharaMessageWindow, CloseEndsInTheFifthFrame) {
  qvtest::HeadlessPlatformGuard guard;
  CharaMessageWindow w;
  // Marks the window as open with its text complete, as a finished message would leave it.
  w.shown = 1;
  w.window->textComplete = 1;
  w.CloseWithSlide();
  std::vector<int> ys;
  for (int frame = 1; frame <= 5; ++frame) {
    Frame(false);
    w.Update();
    ys.push_back(w.slideY);
    EXPECT_EQ(w.finished, frame == 5 ? 1 : 0) << frame;
    EXPECT_EQ(w.shown, frame == 5 ? 0 : 1) << frame;
  }
  // Closing moves down 32 a frame from 352; in the fifth frame the window finishes and hides,
  // staying at 480.
  EXPECT_EQ(ys, (std::vector<int>{384, 416, 448, 480, 480}));
}

TEST(CharaMessageWindow, FastMultipliersAndAutoAdvance) {
  qvtest::HeadlessPlatformGuard guard;
  // With either multiplier the whole slide is done in its first frame.
  for (int multiplier : {128, 255}) {
    SCOPED_TRACE(multiplier);
    CharaMessageWindow w;
    w.slideMultiplier = multiplier;
    // fastForward finishes the message one frame after the text is complete, with no key.
    w.fastForward = 1;
    StartMessage(w, "ab");
    Frame(false);
    w.Update();  // the slide ends in its first frame and the reveal starts
    EXPECT_EQ(w.slideY, 352);
    EXPECT_EQ(w.slideActive, 0);
    EXPECT_EQ(w.window->charsShown, 1);
    Frame(false);
    w.Update();
    EXPECT_EQ(w.window->charsShown, 2);
    Frame(false);
    w.Update();
    EXPECT_EQ(w.window->textComplete, 1);
    EXPECT_EQ(w.finished, 0);
    Frame(false);
    w.Update();  // finishes the frame after the text became complete
    EXPECT_EQ(w.finished, 1);
  }
}

// The system window finishes its close one frame later than the character window, in the sixth
// frame; its Update returns the finished flag.
TEST(SystemMessageWindow, CloseEndsOneFrameLaterAndSlidesStayAt32) {
  qvtest::HeadlessPlatformGuard guard;
  auto w = CreateSystemMessageWindow();
  StartMessage(*w, "ab");
  std::vector<int> ys;
  for (int frame = 0; frame < 5; ++frame) {
    Frame(false);
    w->Update();
    ys.push_back(w->slideY);
  }
  EXPECT_EQ(ys, (std::vector<int>{448, 416, 384, 352, 352}));
  EXPECT_EQ(w->window->charsShown, 1);
  EXPECT_EQ(w->window->x, 0);

  w->window->textComplete = 1;
  w->CloseWithSlide();
  for (int frame = 1; frame <= 6; ++frame) {
    Frame(false);
    bool finished = w->Update();
    EXPECT_EQ(finished, frame == 6) << frame;
    EXPECT_EQ(w->shown, frame == 6 ? 0 : 1) << frame;
  }
  EXPECT_EQ(w->slideY, 480);
}

// A close finished before its slide reached the bottom (Return on the
// complete text, or auto-advance) completes in that frame: the window is at
// the bottom, not sliding, and hidden, so nothing of it stays on screen.
TEST(MessageWindows, ACloseFinishedEarlyCompletesInTheSameFrame) {
  qvtest::HeadlessPlatformGuard guard;
  struct Case {
    const char* name;
    bool narration;
    bool returnKey;    // pressed in the frame that finishes (else auto-advance)
    int framesBefore;  // frames of the slide before that one
  };
  const Case cases[] = {
      {"narration, auto-advance", true, false, 0},
      {"narration, Return in the first frame", true, true, 0},
      {"narration, Return in the third frame", true, true, 2},
      {"character, Return in the first frame", false, true, 0},
      {"character, Return in the fourth frame", false, true, 3},
      {"character, auto-advance", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CharaMessageWindow chara;
    auto narration = CreateSystemMessageWindow();
    auto run = [&](bool returnDown) {
      Frame(returnDown);
      if (c.narration) return narration->Update();
      chara.Update();
      return chara.finished != 0;
    };
    auto check = [&](const auto& w, int windowX) {
      EXPECT_EQ(w.shown, 0);
      EXPECT_EQ(w.slideActive, 0);
      EXPECT_EQ(w.slideY, 480);
      EXPECT_EQ(w.window->x, windowX);
      EXPECT_EQ(w.window->y, 480);
      // At the bottom the text is offset by 480 - 352 = 128.
      EXPECT_EQ(w.window->layout->offsetY, 128);
    };
    auto prepare = [&](auto& w) {
      w.shown = 1;
      w.window->textComplete = 1;
      // Auto-advance is used only in the cases that finish without Return.
      w.fastForward = c.returnKey ? 0 : 1;
      w.CloseWithSlide();
    };
    if (c.narration) prepare(*narration);
    else prepare(chara);
    // Return is seen up first, so a Return frame in run counts as a fresh press.
    qvtest::LatchKey(key::Return);  // Return was up before
    for (int frame = 0; frame < c.framesBefore; ++frame) ASSERT_FALSE(run(false));
    ASSERT_TRUE(run(c.returnKey));
    if (c.narration) check(*narration, 0);
    else check(chara, 127);
  }
}

// Draw advances blinkCounter only when the text is complete and blinkRunning is set; the marker is
// off for 32 draws, on for 32, and so on.
TEST(MessageWindow, NextMarkerBlinksOnceTheTextIsComplete) {
  qvtest::HeadlessPlatformGuard guard;
  MessageWindow w("Data/SystemFiles/MessageWindow.png", "Data/SystemFiles/Enter.png", "", 127, 352, 600, 450);
  auto markerDrawn = [&] {
    headless::ClearDraws();
    w.Draw();
    for (const auto& d : headless::Draws())
      if (d.kind == headless::DrawRecord::Image && d.handle == w.markerImage) {
        EXPECT_EQ(d.x, 600);
        EXPECT_EQ(d.y, 450);
        EXPECT_TRUE(d.transparent);
        return true;
      }
    return false;
  };
  EXPECT_FALSE(markerDrawn());
  EXPECT_EQ(w.blinkCounter, 0);  // not counted before the text is complete
  w.textComplete = 1;
  std::vector<bool> pattern;
  for (int frame = 0; frame < 128; ++frame) pattern.push_back(markerDrawn());
  for (int frame = 0; frame < 128; ++frame) EXPECT_EQ(pattern[frame], (frame / 32) % 2 == 1) << frame;
  EXPECT_EQ(w.blinkCounter, 128);
  // With the blink stopped the marker is drawn on every draw and the counter stays where it is.
  w.blinkRunning = 0;
  w.blinkCounter = 40;
  for (int frame = 0; frame < 10; ++frame) EXPECT_TRUE(markerDrawn());
  EXPECT_EQ(w.blinkCounter, 40);
  w.blinkRunning = 1;
  w.blinkCounter = 255;
  markerDrawn();
  // The counter wraps from 255 to 0 rather than counting on.
  EXPECT_EQ(w.blinkCounter, 0);  // wraps
}
