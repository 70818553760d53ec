// The message commands: which lines their factories take, and how each drives
// its window frame by frame (slides, reveal, Return, auto-advance, closes).
#include <gtest/gtest.h>

#include "framework/Fonts.h"
#include "platform/Headless.h"
#include "script/MessageCommands.h"
#include "support/CommandFixture.h"
#include "support/FontFiles.h"

using namespace qvtest;

namespace {

using Lines = std::vector<std::string>;

class MessageCommands : public CommandFixture {
 protected:
  MessageCommands() {
    CharaManage& mika = fieldManager.objects[3];
    mika.objectId = 3;
    mika.name = "ミカ";
    mika.nameColor = 0xFF99CC;
    mika.faceImages[0] = 501;
    mika.faceImages[103] = 603;
  }
  ~MessageCommands() override { ResetFonts(); }

  // The two system fonts installed and the 16 fonts made, as start-up does.
  static bool MakeFonts() {
    if (!qvtest::InstallFontFiles({qvtest::kDataProportionalFont, qvtest::kDataMonospacedFont})) return false;
    CreateFonts();
    return fontHandles[kFont16] > 0;
  }
  CharaMessageWindow& Chara() { return *fieldManager.charaMessageWindow; }
  SystemMessageWindow& System() { return *fieldManager.systemMessageWindow; }

  // Updates the command once per frame until it reports finished; returns the
  // frame (from 1) in which it did, or 0 when it had not after `limit` frames.
  // `each` sees every frame after its update.
  template <class Each>
  int FramesUntilFinished(CommandBase& c, int limit, Each each) {
    for (int frame = 1; frame <= limit; ++frame) {
      bool done = c.Update();
      each(frame);
      if (done) return frame;
    }
    return 0;
  }
  int FramesUntilFinished(CommandBase& c, int limit) {
    return FramesUntilFinished(c, limit, [](int) {});
  }
};

TEST_F(MessageCommands, FactoriesTakeTheirLinesOnly) {
  episodeCostumeId = 1;
  struct Case {
    Lines fields;
    Lines made;
  } cases[] = {
      // A close needs only the tag and the mode, whatever follows.
      {{"<chrw>", "DEL"}, {"chrw(2,,-1,-1)!"}},
      {{"<chrw>", "DEL", "x", "y", "z", "w", "v"}, {"chrw(2,,-1,-1)!"}},
      {{"<chrw>", "CONTDEL"}, {"chrw(2,,-1,-1)!"}},
      {{"<chrw>", "GEN", "Hello", "3"}, {}},  // four fields
      {{"<chrw>"}, {}},
      {{"<chrw>", "del"}, {}},  // lower case: a new message, which needs five fields
      {{"<chrw>", "GEN", "Hi", "3", "0"}, {"chrw(0,Hi,3,0)!"}},
      {{"<chrw>", "CONT", "Hi", "3", "0"}, {"chrw(1,Hi,3,0)!"}},
      {{"<chrw>", "cont", "Hi", "3", "0"}, {"chrw(0,Hi,3,0)!"}},
      {{"<chrw>", "anything", "Hi", "3", "0"}, {"chrw(0,Hi,3,0)!"}},
      // The character messages read their speaker as a number only.
      {{"<chrw>", "GEN", "Hi", "this", "2"}, {"chrw(0,Hi,0,2)!"}},
      {{"x<chrw>x", "GEN", "a\\nb", "3x", "-1"}, {"chrw(0,a\nb,3,-1)!"}},
      // "<exchrw>" does not hold "<chrw>"; its face is offset by the costume.
      {{"<exchrw>", "GEN", "Hi", "2", "3"}, {"exchrw(0,Hi,2,103)!"}},
      {{"<exchrw>", "DEL"}, {"exchrw(2,,-1,-1)!"}},
      {{"<exchrw>", "GEN", "Hi", "2"}, {}},
      {{"<sysw>", "DEL"}, {"sysw(2,)!"}},
      {{"<sysw>", "DEL", "x"}, {"sysw(2,)!"}},
      {{"<sysw>", "DEL", "x", "y"}, {}},
      {{"<sysw>", "GEN", "a", "b"}, {}},
      {{"<sysw>"}, {}},
      {{"<sysw>", "GEN"}, {}},
      {{"<sysw>", "GEN", "雨\\nが降る"}, {"sysw(0,雨\nが降る)!"}},
      {{"<sysw>", "CONT", "a\\\\nb"}, {"sysw(1,a\\\nb)!"}},
      {{"sysw", "GEN", "a"}, {}},  // no angle brackets
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields[0] + (c.fields.size() > 1 ? "," + c.fields[1] : std::string()) +
                 " n=" + std::to_string(c.fields.size()));
    EXPECT_EQ(CommandsFor(c.fields), c.made);
  }
}

TEST_F(MessageCommands, TheCostumeIsReadWhenTheLineIsCompiled) {
  episodeCostumeId = 0;
  auto zero = MakeExCharaMessageCommand({"<exchrw>", "GEN", "Hi", "2", "3"}, 0);
  episodeCostumeId = 1;
  auto one = MakeExCharaMessageCommand({"<exchrw>", "GEN", "Hi", "2", "3"}, 0);
  EXPECT_EQ(std::static_pointer_cast<ExCharaMessageCommand>(zero)->faceId, 3);
  EXPECT_EQ(std::static_pointer_cast<ExCharaMessageCommand>(one)->faceId, 103);
  // A costume id far out of range saturates instead of wrapping round.
  episodeCostumeId = 2147483647;
  auto huge = MakeExCharaMessageCommand({"<exchrw>", "GEN", "Hi", "2", "3"}, 0);
  EXPECT_EQ(std::static_pointer_cast<ExCharaMessageCommand>(huge)->faceId, 2147483647);
  episodeCostumeId = -2147483647 - 1;
  auto low = MakeExCharaMessageCommand({"<exchrw>", "GEN", "Hi", "2", "3"}, 0);
  EXPECT_EQ(std::static_pointer_cast<ExCharaMessageCommand>(low)->faceId, -2147483647 - 1);
}

TEST_F(MessageCommands, AnOpeningSlidesInThenRevealsAndWaitsForReturn) {
  CharaMessageCommand open(kMessageOpen, "abc", 3, 0);
  std::vector<int> ys, shown;
  for (int frame = 1; frame <= 8; ++frame) {
    EXPECT_FALSE(open.Update());
    ys.push_back(Chara().slideY);
    shown.push_back(Chara().window->charsShown);
  }
  // 480 less 32 a frame; the fifth step passes 352 and snaps to it, and the
  // reveal starts in that same frame.
  EXPECT_EQ(ys, (std::vector<int>{448, 416, 384, 352, 352, 352, 352, 352}));
  EXPECT_EQ(shown, (std::vector<int>{0, 0, 0, 0, 1, 2, 3, 3}));
  EXPECT_EQ(Chara().window->textComplete, 1);
  EXPECT_EQ(Chara().shown, 1);
  EXPECT_EQ(Chara().window->name, "ミカ");
  EXPECT_EQ(Chara().faceImage, 501);
  EXPECT_EQ(Chara().window->y, 352);
  EXPECT_EQ(Chara().window->layout->offsetY, 0);
  // A complete text waits for the user as long as it takes.
  for (int i = 0; i < 100; ++i) ASSERT_FALSE(open.Update());
  SetReturn(true);
  EXPECT_TRUE(open.Update());
}

TEST_F(MessageCommands, ReturnDuringTheRevealShowsTheWholeTextAndASecondPressFinishes) {
  for (bool system : {false, true}) {
    SCOPED_TRACE(system ? "system" : "character");
    ResetInput();
    std::shared_ptr<CommandBase> c;
    if (system) c = std::make_shared<SystemMessageCommand>(kMessageOpen, "一二三四五六");
    else c = std::make_shared<CharaMessageCommand>(kMessageOpen, "一二三四五六", 3, 0);
    MessageWindow& m = system ? *System().window : *Chara().window;
    for (int i = 0; i < 6; ++i) c->Update();  // slid in, two characters shown
    EXPECT_EQ(m.charsShown, 2);
    SetReturn(true);
    EXPECT_FALSE(c->Update());
    EXPECT_EQ(m.textComplete, 1);  // 32767 shown: complete in the same frame
    EXPECT_FALSE(c->Update());     // still held: one press acts once
    SetReturn(false);
    EXPECT_FALSE(c->Update());
    SetReturn(true);
    EXPECT_TRUE(c->Update());
  }
}

TEST_F(MessageCommands, ClosesEndInTheFifthAndTheSixthFrame) {
  CharaMessageCommand close(kMessageClose, "", -1, -1);
  Chara().shown = 1;
  std::vector<int> ys;
  EXPECT_EQ(FramesUntilFinished(close, 20, [&](int) { ys.push_back(Chara().slideY); }), 5);
  EXPECT_EQ(ys, (std::vector<int>{384, 416, 448, 480, 480}));
  EXPECT_EQ(Chara().shown, 0);

  // The narration tests the end of a close before it slides: one frame more.
  SystemMessageCommand sysClose(kMessageClose, "");
  System().shown = 1;
  ys.clear();
  EXPECT_EQ(FramesUntilFinished(sysClose, 20, [&](int) { ys.push_back(System().slideY); }), 6);
  EXPECT_EQ(ys, (std::vector<int>{384, 416, 448, 480, 480, 480}));
  EXPECT_EQ(System().shown, 0);
}

TEST_F(MessageCommands, TheCloseKeepsNameFaceAndText) {
  CharaMessageCommand open(kMessageOpen, "ab", 3, 0);
  FramesUntilFinished(open, 10);
  CharaMessageCommand close(kMessageClose, "", -1, -1);
  close.Update();
  EXPECT_EQ(Chara().window->name, "ミカ");
  EXPECT_EQ(Chara().faceImage, 501);
  EXPECT_EQ(Chara().window->totalChars, 2);
  EXPECT_EQ(Chara().closing, 1);
}

TEST_F(MessageCommands, ContinuingReplacesTheTextWhereTheWindowStands) {
  CharaMessageCommand open(kMessageOpen, "ab", 3, 0);
  for (int i = 0; i < 8; ++i) open.Update();
  ASSERT_EQ(Chara().window->textComplete, 1);
  CharaMessageCommand more(kMessageContinue, "xyz", 3, 0);
  EXPECT_FALSE(more.Update());
  EXPECT_EQ(Chara().slideY, 352);
  EXPECT_EQ(Chara().slideActive, 0);
  EXPECT_EQ(Chara().window->charsShown, 1);  // the reveal starts over at once
  EXPECT_EQ(Chara().window->totalChars, 3);
  EXPECT_EQ(Chara().window->textComplete, 0);

  // After a close the window stays below the screen: a continuation shows it
  // there, at y 480.
  CharaMessageCommand close(kMessageClose, "", -1, -1);
  FramesUntilFinished(close, 10);
  CharaMessageCommand after(kMessageContinue, "q", 3, 0);
  after.Update();
  EXPECT_EQ(Chara().shown, 1);
  EXPECT_EQ(Chara().slideY, 480);
}

TEST_F(MessageCommands, OnlyTheExtendedMessageSetsTheNameColour) {
  CharaMessageCommand plain(kMessageOpen, "a", 3, 0);
  plain.Update();
  EXPECT_EQ(Chara().window->nameColour, 0xFFFFFF);
  ExCharaMessageCommand ex(kMessageOpen, "a", 3, 103);
  ex.Update();
  EXPECT_EQ(Chara().window->nameColour, 0xFF99CC);
  EXPECT_EQ(Chara().faceImage, 603);
  // "<chrw>" leaves the colour as the last "<exchrw>" set it.
  CharaMessageCommand again(kMessageContinue, "b", 3, 0);
  again.Update();
  EXPECT_EQ(Chara().window->nameColour, 0xFF99CC);
}

TEST_F(MessageCommands, UnknownSpeakersAndFacesShowNothingAndAddNothing) {
  ExCharaMessageCommand stranger(kMessageOpen, "a", 42, 7);
  stranger.Update();
  EXPECT_EQ(Chara().window->name, "");
  EXPECT_EQ(Chara().window->nameColour, 0xFFFFFF);
  EXPECT_EQ(Chara().faceImage, 0);
  EXPECT_EQ(fieldManager.objects.count(42), 0u);

  CharaMessageCommand noFace(kMessageOpen, "a", 3, 9);
  noFace.Update();
  EXPECT_EQ(Chara().window->name, "ミカ");
  EXPECT_EQ(Chara().faceImage, 0);
  EXPECT_EQ(fieldManager.objects.at(3).faceImages.count(9), 0u);
}

TEST_F(MessageCommands, FastForwardAdvancesCompleteTexts) {
  Chara().fastForward = 1;
  Chara().slideMultiplier = 128;
  System().fastForward = 1;
  // The character window slides in within one frame, reveals a character a
  // frame and finishes in the frame after the text became complete.
  CharaMessageCommand chara(kMessageOpen, "ab", 3, 0);
  EXPECT_EQ(FramesUntilFinished(chara, 20), 4);
  // The narration keeps its 5-frame slide.
  SystemMessageCommand narration(kMessageOpen, "ab");
  EXPECT_EQ(FramesUntilFinished(narration, 20), 8);
  // Closing it after a complete text is finished by auto-advance in its
  // first frame, and the close completes in that frame: the window is at the
  // bottom and hidden, not left half-way on the screen.
  SystemMessageCommand close(kMessageClose, "");
  EXPECT_EQ(FramesUntilFinished(close, 20), 1);
  EXPECT_EQ(System().slideY, 480);
  EXPECT_EQ(System().slideActive, 0);
  EXPECT_EQ(System().shown, 0);
  // The character window's larger multiplier completes its close at once.
  CharaMessageCommand charaClose(kMessageClose, "", -1, -1);
  EXPECT_EQ(FramesUntilFinished(charaClose, 20), 1);
  EXPECT_EQ(Chara().shown, 0);
}

TEST_F(MessageCommands, WhileSkippingACharacterMessageFinishesInItsThirdFrame) {
  Chara().fastForward = 1;
  Chara().slideMultiplier = 255;
  CharaMessageCommand chara(kMessageOpen, "長いせりふ", 3, 0);
  // The skip shows the text whole in every frame, before the sequences run.
  int frames = FramesUntilFinished(chara, 20, [&](int) { Chara().window->charsShown = 32767; });
  EXPECT_EQ(frames, 3);
}

TEST_F(MessageCommands, ARunAgainSkipsTheSetUpUntilReset) {
  CharaMessageCommand open(kMessageOpen, "a", 3, 0);
  CharaMessageCommand close(kMessageClose, "", -1, -1);
  for (int i = 0; i < 6; ++i) open.Update();
  SetReturn(true);
  ASSERT_TRUE(open.Update());
  SetReturn(false);
  ASSERT_EQ(FramesUntilFinished(close, 10), 5);
  // The window is hidden and closing: both commands finish at once now and
  // show nothing.
  EXPECT_TRUE(open.Update());
  EXPECT_EQ(Chara().shown, 0);
  EXPECT_TRUE(close.Update());
  // The episode start resets them: the message opens again.
  open.Reset();
  EXPECT_FALSE(open.Update());
  EXPECT_EQ(Chara().shown, 1);
  EXPECT_EQ(Chara().slideY, 448);
}

TEST_F(MessageCommands, TheNarrationWindowStaysAtTheLeftEdge) {
  SystemMessageCommand open(kMessageOpen, "a");
  open.Update();
  EXPECT_EQ(System().window->x, 0);
  EXPECT_EQ(System().window->y, 448);
  EXPECT_EQ(System().window->layout->offsetY, 96);
  EXPECT_EQ(System().shown, 1);
  SystemMessageCommand more(kMessageContinue, "abc");
  more.Update();
  EXPECT_EQ(System().window->totalChars, 3);
  EXPECT_EQ(System().slideY, 416);  // the running slide goes on
}

TEST_F(MessageCommands, TheRunnerWaitsForAMessage) {
  Sequence s = CompileScript({"<chrw>,GEN,a,3,0", "<var>,var1=1"});
  PrepareSequence(s, nullptr);
  s.trigger = kTriggerDontCare;
  s.parallel = 1;
  bool serial = false;
  for (int i = 0; i < 6; ++i) RunSequenceStep(s, serial);
  EXPECT_EQ(scriptVariables[1], 0);
  SetReturn(true);
  RunSequenceStep(s, serial);  // the message finishes
  EXPECT_EQ(scriptVariables[1], 0);
  RunSequenceStep(s, serial);  // the next command runs in the frame after
  EXPECT_EQ(scriptVariables[1], 1);
}

TEST_F(MessageCommands, TextsFromScriptsReachTheWindowsLiterally) {
  if (!MakeFonts()) GTEST_SKIP() << "the system font files are not installed (scripts/setup.sh places them)";
  fieldManager.objects.at(3).name = "50%%の%s人";
  auto chara = MakeCharaMessageCommand({"<chrw>", "GEN", "100%% %d円\\n降水確率50%です", "3", "0"}, 0);
  auto narration = MakeSystemMessageCommand({"<sysw>", "GEN", "%%%%、50% off"}, 0);
  ASSERT_TRUE(chara && narration);
  for (int i = 0; i < 40; ++i) {
    chara->Update();
    narration->Update();
  }
  headless::ClearDraws();
  Chara().Draw();
  System().Draw();
  std::vector<std::string> texts;
  for (const auto& d : headless::Draws())
    if (d.kind == headless::DrawRecord::Text) texts.push_back(d.text);
  // Drawn as written, with "%%" as one percent sign: a "%" before any other
  // character takes nothing away.
  EXPECT_EQ(texts, (std::vector<std::string>{"50%の%s人", "100% %d円", "降水確率50%です", "", "%%、50% off"}));
}

}  // namespace
