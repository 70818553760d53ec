// The urge gauges and the status panel: the gauge description file, the pulse,
// the value's colours and pop, the animation queue, and the panel's drawing.
#include <gtest/gtest.h>

#include "field/FieldManager.h"
#include "field/StatusWindow.h"
#include "field/UrgeGauge.h"
#include "framework/Fonts.h"
#include "platform/Headless.h"
#include "platform/Platform.h"
#include "support/Draws.h"
#include "support/ScreenWorld.h"

using qvtest::ScreenWorld;

namespace {

// kFolder is what the gauge constructors take, and kImages is where the description and pictures
// are written, so the loader reads StatusFile/ImageData/StatusFileInfo.txt under the folder it is
// given.
constexpr const char* kFolder = "Data/ScenarioData/Gauge";
constexpr const char* kImages = "Data/ScenarioData/Gauge/StatusFile/ImageData/";

// A scenario folder with a gauge description and its pictures: levels 0, 40,
// 70 and 100, animation 2 of four frames and animation 3 of two.
void WriteGaugeScenario(const ScreenWorld& w) {
  // extra.png exists on disk but is named only by lines the loader must skip, so those lines are
  // dropped by the parsing rules and not because a picture is missing.
  for (const char* name : {"v0.png", "v40.png", "v70.png", "v100.png", "extra.png"})
    w.WritePng(std::string(kImages) + name, 60, 80, 0xFF4080C0);
  // Frames are cut side by side: 640 wide over 4 frames gives 160-pixel frames, and blink.png's
  // 320 over 2 frames also gives 160.
  w.WritePng(std::string(kImages) + "walk.png", 640, 192, 0xFFC08040);
  w.WritePng(std::string(kImages) + "blink.png", 320, 192, 0xFF40C080);
  // Valid and invalid lines are mixed on purpose: a line before any header, a comment, a blank
  // line, a three-field volume line, a two-field animation line and an entry under an unknown
  // header must all be skipped, which leaves the 4 volumes and 2 animations counted below.
  w.WriteText(std::string(kImages) + "StatusFileInfo.txt",
              {"0,before-any-header.png",  // outside a section: ignored
               "// levels of the gauge", "[Volume]", "0,v0.png", "40,v40.png", "", "70,v70.png", "100,v100.png",
               "5,v0.png,extra",                                              // three fields under [Volume]: ignored
               "[Animation]", "2,walk.png,4", "3,blink.png,2", "4,walk.png",  // two fields: ignored
               "[Other]", "9,extra.png"});                                    // another header opens no section
}

using qvtest::TextDraws;

}  // namespace

TEST(UrgeGauge, ReadsVolumePicturesAndAnimationsFromItsSections) {
  ScreenWorld w;
  WriteGaugeScenario(w);
  // The constructor reads the description at once; no separate load call is needed before the maps
  // are filled.
  NyouiStatusManager gauge(kFolder);

  ASSERT_EQ(gauge.volumeImages.size(), 4u);
  for (int level : {0, 40, 70, 100}) {
    SCOPED_TRACE(level);
    ASSERT_TRUE(gauge.volumeImages.count(level));
    // PathOf gives an empty path for a handle that holds no picture, so a non-empty path means
    // each level's file was really loaded.
    EXPECT_NE(headless::PathOf(gauge.volumeImages.at(level)), "");
  }
  EXPECT_EQ(headless::PathOf(gauge.volumeImages.at(70)), "Data/ScenarioData/Gauge/StatusFile/ImageData/v70.png");

  // Only ids 2 and 3: the line "4,walk.png" has no frame count and is dropped.
  ASSERT_EQ(gauge.animationTemplates.size(), 2u);
  const AnimationStrip& walk = gauge.animationTemplates.at(2);
  EXPECT_EQ(walk.frames.size(), 4u);
  // Position 480,160 and frame time 20 are not in the file; every template gets them from the
  // loader.
  EXPECT_EQ(walk.x, 480);
  EXPECT_EQ(walk.y, 160);
  EXPECT_EQ(walk.frameTime, 20);
  int fw = 0, fh = 0;
  // Frame width is image width over frame count (640 / 4 = 160), and the height stays the full
  // 192.
  GetImageSize(walk.frames[3], &fw, &fh);
  EXPECT_EQ(fw, 160);
  EXPECT_EQ(fh, 192);
  EXPECT_EQ(gauge.animationTemplates.at(3).frames.size(), 2u);

  // A fresh gauge starts active, at value 0, with pulse speed 1.
  EXPECT_TRUE(gauge.active);
  EXPECT_EQ(gauge.value, 0);
  EXPECT_EQ(gauge.pulseSpeed, 1);
  // The two kinds differ in IsUrineKind, which the later tests show picks the label text and the
  // picture rectangle.
  EXPECT_TRUE(gauge.IsUrineKind());
  EXPECT_FALSE(BenniStatusManager(kFolder).IsUrineKind());
}

TEST(UrgeGauge, AMissingDescriptionLoadsNothingAndStillDrawsTheNumbers) {
  ScreenWorld w;
  BenniStatusManager gauge("Data/ScenarioData/NoSuchScenario");
  EXPECT_TRUE(gauge.volumeImages.empty());
  EXPECT_TRUE(gauge.animationTemplates.empty());
  gauge.value = 12;
  headless::ClearDraws();
  // With no pictures DrawGauge still draws the label, the value and the percent sign, and an empty
  // queue makes DrawGaugeAnimation draw nothing, so exactly three texts are recorded.
  gauge.DrawGauge();
  gauge.DrawGaugeAnimation();
  auto texts = TextDraws();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].text, "便意 : ");
  // The value is right-aligned to three characters: 12 becomes " 12" and 7 becomes "  7".
  EXPECT_EQ(texts[1].text, " 12");
  EXPECT_EQ(texts[2].text, "%");
}

TEST(UrgeGauge, PulseOffsetRunsUpToFourAndBackEverySixteenCounts) {
  // The offset follows the counter modulo 128 in steps of 16: 0 to 4 on the way up (0..79) and 3
  // back down to 0 (80..127). For example, 144 is 16 modulo 128 and gives 1, and 2147483647 is 127
  // modulo 128 and gives 1.
  const int cases[][2] = {{0, 0},  {15, 0}, {16, 1},  {31, 1},  {48, 3},  {64, 4},  {79, 4},
                          {80, 3}, {95, 3}, {112, 1}, {127, 1}, {128, 0}, {144, 1}, {2147483647, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    EXPECT_EQ(HaisetsuyokuStatusManager::PulseOffsetFor(c[0]), c[1]);
  }
}

TEST(UrgeGauge, PulseCountWrapsWithoutAJump) {
  ScreenWorld w;
  NyouiStatusManager gauge(kFolder);
  // 2147483644 is 2^31 - 4; adding pulseSpeed 8 gives 2^31 + 4, which wraps to 4 and not to a
  // negative count.
  gauge.pulseCounter = 2147483647 - 3;
  gauge.pulseSpeed = 8;
  gauge.TickPulse();
  EXPECT_EQ(gauge.pulseCounter, 4);  // 2^31 + 4 taken modulo 2^31
  // A count of 4 is still in the first 16-count step, so the offset is 0.
  EXPECT_EQ(HaisetsuyokuStatusManager::PulseOffsetFor(gauge.pulseCounter), 0);
  gauge.active = false;
  // An inactive gauge does not advance its counter.
  gauge.TickPulse();
  EXPECT_EQ(gauge.pulseCounter, 4);
}

TEST(UrgeGauge, ValueColourThresholds) {
  // Five bands: below 50, 50–64, 65–79, 80–99, and 100 and above. Negative values fall in the
  // lowest band and values above 100 in the highest.
  const struct {
    int value;
    unsigned int rgb;
  } cases[] = {{-5, 0x3CB371}, {0, 0x3CB371},  {49, 0x3CB371}, {50, 0xFFFF00},  {64, 0xFFFF00}, {65, 0xFFA500},
               {79, 0xFFA500}, {80, 0xFF7F50}, {99, 0xFF7F50}, {100, 0xFF0000}, {250, 0xFF0000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The expected colour is rebuilt from the packed 0xRRGGBB value, one byte per channel.
    EXPECT_EQ(HaisetsuyokuStatusManager::ValueColour(c.value),
              MakeColor((c.rgb >> 16) & 255, (c.rgb >> 8) & 255, c.rgb & 255));
  }
}

// Each kind has a base rectangle (urine 465,130–657,360; the other kind 475,140–645,349). An
// offset d moves the left edge left and the right edge right by d, and moves the top down and the
// bottom up by d. Counter 64 gives d = 4: 461,134–661,356.
TEST(UrgeGauge, PictureWidensAndFlattensWithThePulseAboutItsKindsRectangle) {
  ScreenWorld w;
  WriteGaugeScenario(w);
  struct Case {
    bool urine;
    int counter;
    int x1, y1, x2, y2;
  } cases[] = {{true, 0, 465, 130, 657, 360},
               {true, 64, 461, 134, 661, 356},
               {true, 100, 463, 132, 659, 358},
               {false, 0, 475, 140, 645, 349},
               {false, 40, 473, 142, 647, 347}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.urine << " " << c.counter);
    std::unique_ptr<HaisetsuyokuStatusManager> gauge;
    if (c.urine) gauge = std::make_unique<NyouiStatusManager>(kFolder);
    else gauge = std::make_unique<BenniStatusManager>(kFolder);
    // imageKey picks the volume picture to draw; level 40 was loaded.
    gauge->imageKey = 40;
    gauge->pulseCounter = c.counter;
    headless::ClearDraws();
    // DrawGauge stores the offset derived from the counter as it was set, which the check at the
    // end of the loop compares.
    gauge->DrawGauge();
    auto draws = qvtest::DrawsOf(gauge->volumeImages.at(40));
    ASSERT_EQ(draws.size(), 1u);
    // The picture is drawn stretched into the rectangle, with transparency.
    EXPECT_EQ(draws[0].kind, headless::DrawRecord::Stretched);
    EXPECT_EQ(draws[0].x, c.x1);
    EXPECT_EQ(draws[0].y, c.y1);
    EXPECT_EQ(draws[0].x2, c.x2);
    EXPECT_EQ(draws[0].y2, c.y2);
    EXPECT_TRUE(draws[0].transparent);
    EXPECT_EQ(gauge->pulseOffset, HaisetsuyokuStatusManager::PulseOffsetFor(c.counter));
  }
}

TEST(UrgeGauge, ALevelWithoutAPictureDrawsNoPicture) {
  ScreenWorld w;
  WriteGaugeScenario(w);
  NyouiStatusManager gauge(kFolder);
  gauge.imageKey = 55;  // exact levels only: no nearest picture
  headless::ClearDraws();
  gauge.DrawGauge();
  // No stretched draw happens at all, although the texts are still drawn.
  for (const auto& d : headless::Draws()) EXPECT_NE(d.kind, headless::DrawRecord::Stretched);
  EXPECT_EQ(gauge.volumeImages.count(55), 0u);  // the lookup added nothing
}

TEST(UrgeGauge, TextsOfTheGaugeAtRest) {
  ScreenWorld w;
  NyouiStatusManager gauge(kFolder);
  gauge.value = 7;
  headless::ClearDraws();
  gauge.DrawGauge();
  auto texts = TextDraws();
  // At rest the value uses the 28 font at 558,310. The pop test below shows each size step up
  // moving it one pixel up and left: 29 at 557,309, 30 at 556,308, 31 at 555,307.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].text, "尿意 : ");
  EXPECT_EQ(texts[0].x, 490);
  EXPECT_EQ(texts[0].y, 321);
  EXPECT_EQ(texts[0].handle, fontHandles[kFont16]);
  EXPECT_EQ(texts[0].color, MakeColor(255, 255, 255));
  EXPECT_EQ(texts[1].text, "  7");
  EXPECT_EQ(texts[1].x, 558);
  EXPECT_EQ(texts[1].y, 310);
  EXPECT_EQ(texts[1].handle, fontHandles[kFont28]);
  // 7 is below 50, so the value takes the lowest band's colour.
  EXPECT_EQ(texts[1].color, MakeColor(0x3C, 0xB3, 0x71));
  EXPECT_EQ(texts[2].text, "%");
  EXPECT_EQ(texts[2].x, 620);
  EXPECT_EQ(texts[2].y, 321);
  EXPECT_EQ(texts[2].handle, fontHandles[kFont15]);
}

TEST(UrgeGauge, APopLastsEighteenDrawsInThreeSizesAndAWaitingPopFollows) {
  ScreenWorld w;
  NyouiStatusManager gauge(kFolder);
  gauge.value = 70;
  // popRequested starts a pop at the next draw: six draws at size 31, six at 30 and six at 29.
  gauge.popRequested = true;
  struct Seen {
    int x, y, font;
  };
  std::vector<Seen> seen;
  for (int frame = 0; frame < 20; ++frame) {
    // A request made during a pop does not restart it. It waits in popRequested and starts at draw
    // 18, the first draw after the eighteen-draw pop ends.
    if (frame == 3) gauge.popRequested = true;  // asked again while the pop runs
    headless::ClearDraws();
    gauge.DrawGauge();
    // The value text is found by its padded string; it must be drawn on every frame of the pop.
    const auto* value = qvtest::TextDraw(" 70");
    ASSERT_NE(value, nullptr);
    seen.push_back({value->x, value->y, value->handle});
  }
  for (int i = 0; i < 18; ++i) {
    SCOPED_TRACE(i);
    if (i < 6) {
      EXPECT_EQ(seen[i].x, 555);
      EXPECT_EQ(seen[i].y, 307);
      EXPECT_EQ(seen[i].font, fontHandles[kFont31]);
    } else if (i < 12) {
      EXPECT_EQ(seen[i].x, 556);
      EXPECT_EQ(seen[i].y, 308);
      EXPECT_EQ(seen[i].font, fontHandles[kFont30]);
    } else {
      EXPECT_EQ(seen[i].x, 557);
      EXPECT_EQ(seen[i].y, 309);
      EXPECT_EQ(seen[i].font, fontHandles[kFont29]);
    }
  }
  // The second request starts at the first draw after the first pop ended.
  EXPECT_EQ(seen[18].font, fontHandles[kFont31]);
  EXPECT_EQ(seen[19].font, fontHandles[kFont31]);
  // After draw 19 the second pop is running and its request has been consumed.
  EXPECT_TRUE(gauge.popping);
  EXPECT_FALSE(gauge.popRequested);
}

TEST(UrgeGauge, ALimitedAnimationPlaysItsLoopsAndLeavesTheQueue) {
  ScreenWorld w;
  WriteGaugeScenario(w);
  NyouiStatusManager gauge(kFolder);
  // The arguments are the animation id, the loop count and the frame time. The queue gets a copy
  // of the template with the frame time replaced.
  gauge.EnqueueGaugeAnimation({2, 3, 5});
  ASSERT_EQ(gauge.animationQueue.size(), 1u);
  const std::vector<ImageHandle> frames = gauge.animationTemplates.at(2).frames;
  EXPECT_EQ(gauge.animationQueue.front().frameTime, 5);
  EXPECT_EQ(gauge.animationTemplates.at(2).frameTime, 20);  // the template is not changed

  // 4 frames x 3 loops, each frame shown for frameTime + 1 = 6 updates.
  int updates = 0;
  std::vector<int> shown;
  // The 1000-update bound makes a queue that never empties fail the count check instead of hanging
  // the test.
  while (!gauge.animationQueue.empty() && updates < 1000) {
    headless::ClearDraws();
    // Drawing before each update puts the first frame at shown[0].
    gauge.DrawGaugeAnimation();
    int drawn = -1;
    for (const auto& d : headless::Draws())
      if (d.kind == headless::DrawRecord::Image) {
        drawn = d.handle;
        // The strip is drawn at the template's default position.
        EXPECT_EQ(d.x, 480);
        EXPECT_EQ(d.y, 160);
      }
    shown.push_back(drawn);
    gauge.UpdateGaugeAnimation();
    ++updates;
  }
  // 4 frames × 3 loops × 6 updates per frame = 72 updates before the strip leaves the queue.
  EXPECT_EQ(updates, 72);
  // i / 6 gives the frame slot, and % 4 wraps it back to the first frame on each new loop.
  for (int i = 0; i < 72; ++i) EXPECT_EQ(shown[i], frames[(i / 6) % 4]) << i;
}

TEST(UrgeGauge, AnimationStepFollowsTheSpeedWhenQueuedAndWhenChanged) {
  ScreenWorld w;
  WriteGaugeScenario(w);
  NyouiStatusManager gauge(kFolder);
  // SetSpeed before queueing makes the queued strip take step 8. At step 1 a frame time of 5 takes
  // 6 updates; with step 8 each frame takes a single update.
  gauge.SetSpeed(8);  // fast-forward
  gauge.EnqueueGaugeAnimation({2, 1, 5});
  EXPECT_EQ(gauge.animationQueue.front().step, 8);
  // Each frame shows for one update: 4 updates for one loop.
  for (int i = 0; i < 3; ++i) gauge.UpdateGaugeAnimation();
  EXPECT_EQ(gauge.animationQueue.size(), 1u);
  // The fourth update ends the only loop, and the limited strip leaves the queue.
  gauge.UpdateGaugeAnimation();
  EXPECT_TRUE(gauge.animationQueue.empty());

  gauge.EnqueueGaugeAnimation({2, -1, 5});  // endless: keeps the template's step
  gauge.EnqueueGaugeAnimation({3, 1, 5});
  // The endless strip queued at speed 8 kept step 1, while the limited one behind it took 8.
  EXPECT_EQ(gauge.animationQueue.front().step, 1);
  EXPECT_EQ(gauge.animationQueue.back().step, 8);
  gauge.SetSpeed(1);  // fast-forward ends: every queued strip, the endless one too
  for (const auto& strip : gauge.animationQueue) EXPECT_EQ(strip.step, 1);
  gauge.SetSpeed(16);
  for (const auto& strip : gauge.animationQueue) EXPECT_EQ(strip.step, 16);
  // SetSpeed also sets the pulse speed and the step used for later queueing.
  EXPECT_EQ(gauge.pulseSpeed, 16);
  EXPECT_EQ(gauge.animationStep, 16);
}

TEST(UrgeGauge, AnEndlessAnimationHoldsBackTheQueueUntilItIsEmptied) {
  ScreenWorld w;
  WriteGaugeScenario(w);
  NyouiStatusManager gauge(kFolder);
  gauge.EnqueueGaugeAnimation({2, -1, 0});
  gauge.EnqueueGaugeAnimation({3, 1, 0});
  // An endless strip never finishes, so 500 updates leave both strips queued and the one behind it
  // never starts.
  for (int i = 0; i < 500; ++i) gauge.UpdateGaugeAnimation();
  ASSERT_EQ(gauge.animationQueue.size(), 2u);
  // The front is still strip 2, identified by its frames.
  EXPECT_EQ(gauge.animationQueue.front().frames, gauge.animationTemplates.at(2).frames);
  // Queueing id -1 empties the whole queue, the endless strip included, and adds nothing.
  gauge.EnqueueGaugeAnimation({-1, 0, 0});
  EXPECT_TRUE(gauge.animationQueue.empty());
}

TEST(UrgeGauge, AnUndefinedAnimationDrawsNothingAndAddsNoTemplate) {
  ScreenWorld w;
  WriteGaugeScenario(w);
  NyouiStatusManager gauge(kFolder);
  gauge.EnqueueGaugeAnimation({42, 2, 3});
  // An unknown id is still queued, but the template lookup does not insert an entry for it.
  ASSERT_EQ(gauge.animationQueue.size(), 1u);
  EXPECT_EQ(gauge.animationTemplates.count(42), 0u);
  headless::ClearDraws();
  gauge.DrawGaugeAnimation();
  EXPECT_TRUE(headless::Draws().empty());
}

// A strip without frames (an id the file does not define, or a frame count
// of 0) counts a loop each time its frame time runs out, so a limited one
// finishes and the queue moves on; it never holds the strips after it.
TEST(UrgeGauge, AFramelessAnimationFinishesItsLoopsAndTheQueueMovesOn) {
  ScreenWorld w;
  WriteGaugeScenario(w);
  // The description is rewritten with only id 3 and an id 5 whose frame count is 0.
  w.WriteText(std::string(kImages) + "StatusFileInfo.txt", {"[Animation]", "3,blink.png,2", "5,walk.png,0"});
  NyouiStatusManager gauge(kFolder);
  // A frame count of 0 still gives a template, one with an empty frame list.
  ASSERT_TRUE(gauge.animationTemplates.at(5).frames.empty());
  gauge.EnqueueGaugeAnimation({42, 2, 3});  // undefined: no frames, 2 loops of 4 updates
  gauge.EnqueueGaugeAnimation({5, 1, 3});   // 0 frames, 1 loop
  gauge.EnqueueGaugeAnimation({3, 1, 0});
  std::vector<std::size_t> sizes;
  for (int update = 1; update <= 12; ++update) {
    gauge.UpdateGaugeAnimation();
    sizes.push_back(gauge.animationQueue.size());
  }
  // Strip 42 with frame time 3 counts a loop every 4 updates, so its 2 loops end at update 8.
  // Strip 5's one loop ends 4 updates later, at update 12.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 1}));
  // The strip queued after them plays: its first frame is drawn.
  ASSERT_EQ(gauge.animationQueue.size(), 1u);
  headless::ClearDraws();
  gauge.DrawGaugeAnimation();
  ASSERT_EQ(headless::Draws().size(), 1u);
  EXPECT_EQ(headless::Draws()[0].handle, gauge.animationTemplates.at(3).frames[0]);
  gauge.UpdateGaugeAnimation();
  // Frame time 0 shows each frame for one update, so strip 3's two frames take two updates.
  gauge.UpdateGaugeAnimation();  // 2 frames of 1 update each
  EXPECT_TRUE(gauge.animationQueue.empty());
}

TEST(UrgeGauge, EndingAViewingReleasesTheVolumePictures) {
  ScreenWorld w;
  WriteGaugeScenario(w);
  NyouiStatusManager gauge(kFolder);
  const ImageHandle picture = gauge.volumeImages.at(40);
  // After release the handle no longer names a picture, and a later DrawGauge with that level
  // draws nothing for it.
  gauge.ReleaseVolumeImages();
  EXPECT_EQ(headless::PathOf(picture), "");
  gauge.imageKey = 40;
  headless::ClearDraws();
  gauge.DrawGauge();
  EXPECT_TRUE(qvtest::DrawsOf(picture).empty());
}

TEST(StatusPanel, CreatedHiddenWithTheClockAtZeroAndPlaceholderLines) {
  ScreenWorld w;
  // The first argument picks the gauge kind, as IsUrineKind shows below.
  auto panel = CreateStatusWindow(true, kFolder);
  EXPECT_FALSE(panel->visible);
  EXPECT_EQ(panel->hour, 0);
  EXPECT_EQ(panel->minute, 0);
  EXPECT_EQ(panel->infoLine1, "情報 1行目");
  EXPECT_EQ(panel->infoLine2, "情報 2行目");
  EXPECT_EQ(panel->infoLine3, "情報 3行目");
  EXPECT_EQ(headless::PathOf(panel->image), "Data/SystemFiles/StatusWindow.png");
  ASSERT_NE(panel->gaugeManager, nullptr);
  EXPECT_TRUE(panel->gaugeManager->IsUrineKind());
  // CreateGaugeManager replaces the panel's gauge with one of the other kind.
  panel->CreateGaugeManager(false, kFolder);
  EXPECT_FALSE(panel->gaugeManager->IsUrineKind());

  headless::ClearDraws();
  panel->Draw();
  // A hidden panel draws nothing, gauge included.
  EXPECT_TRUE(headless::Draws().empty());
  DestroyStatusWindow(panel);
  // DestroyStatusWindow also sets the caller's pointer to null.
  EXPECT_EQ(panel, nullptr);
}

TEST(StatusPanel, DrawsTheClockLinesAndGaugeInOrder) {
  ScreenWorld w;
  WriteGaugeScenario(w);
  auto panel = CreateStatusWindow(false, kFolder);
  panel->visible = true;
  panel->hour = 7;
  panel->minute = 5;
  panel->SetInfoLine1("駅前");
  // "%%" collapses to one "%", while a lone "%" before another character, as in "50%で", is kept.
  panel->SetInfoLine2("雨 100%% 50%です");
  panel->SetInfoLine3("傘 %d 本");  // drawn as written: a conversion with no value stays
  panel->gaugeManager->value = 65;
  panel->gaugeManager->imageKey = 70;
  panel->gaugeManager->EnqueueGaugeAnimation({3, 1, 10});
  headless::ClearDraws();
  panel->Draw();

  const auto& draws = headless::Draws();
  // The background, four text lines, the gauge picture and the gauge's three texts make nine
  // draws; the animation frame comes after them.
  ASSERT_GE(draws.size(), 9u);
  EXPECT_EQ(draws[0].kind, headless::DrawRecord::Image);
  EXPECT_EQ(draws[0].handle, panel->image);
  EXPECT_EQ(draws[0].x, 480);
  EXPECT_EQ(draws[0].y, 0);
  EXPECT_TRUE(draws[0].transparent);
  const struct {
    const char* text;
    int x, y, font;
  } texts[] = {{"07:05", 500, 15, kFont22},
               {"駅前", 500, 50, kFont14},
               {"雨 100% 50%です", 500, 80, kFont14},
               {"傘 %d 本", 500, 110, kFont14}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(texts[i].text);
    const auto& d = draws[static_cast<std::size_t>(1 + i)];
    EXPECT_EQ(d.kind, headless::DrawRecord::Text);
    EXPECT_EQ(d.text, texts[i].text);
    EXPECT_EQ(d.x, texts[i].x);
    EXPECT_EQ(d.y, texts[i].y);
    EXPECT_EQ(d.handle, fontHandles[texts[i].font]);
    EXPECT_EQ(d.color, MakeColor(255, 255, 255));
  }
  EXPECT_EQ(draws[5].kind, headless::DrawRecord::Stretched);  // the gauge follows
  EXPECT_EQ(draws[5].handle, panel->gaugeManager->volumeImages.at(70));
  const auto* value = qvtest::TextDraw(" 65");
  ASSERT_NE(value, nullptr);
  // 65 falls in the 65–79 colour band.
  EXPECT_EQ(value->color, MakeColor(0xFF, 0xA5, 0x00));
  EXPECT_EQ(draws.back().kind, headless::DrawRecord::Image);  // the animation comes last
  EXPECT_EQ(draws.back().handle, panel->gaugeManager->animationTemplates.at(3).frames[0]);
}

// Every "[Volume]" and "[Animation]" line loads a picture: a description that
// repeats lines for megabytes loads only its first kMaxStatusInfoEntries of
// them, both sections counted together; the lines past them are ignored.
TEST(UrgeGauge, ADescriptionLoadsAtMostItsBoundOfLines) {
  ScreenWorld w;
  WriteGaugeScenario(w);
  std::vector<std::string> lines = {"[Animation]", "1,blink.png,2", "2,blink.png,2", "[Volume]"};
  // The two animation lines come first and count toward the bound, leaving room for
  // kMaxStatusInfoEntries - 2 volume levels, 0 through kMaxStatusInfoEntries - 3.
  for (int level = 0; level < kMaxStatusInfoEntries + 50; ++level) lines.push_back(std::to_string(level) + ",v0.png");
  lines.push_back("[Animation]");
  lines.push_back("3,blink.png,2");
  w.WriteText(std::string(kImages) + "StatusFileInfo.txt", lines);
  NyouiStatusManager gauge(kFolder);
  EXPECT_EQ(gauge.animationTemplates.size(), 2u);
  EXPECT_EQ(gauge.volumeImages.size(), static_cast<std::size_t>(kMaxStatusInfoEntries - 2));
  EXPECT_TRUE(gauge.volumeImages.count(kMaxStatusInfoEntries - 3));
  EXPECT_FALSE(gauge.volumeImages.count(kMaxStatusInfoEntries - 2));
  // Animation 3 comes after the bound is reached, so it is never loaded.
  EXPECT_FALSE(gauge.animationTemplates.count(3));
}
