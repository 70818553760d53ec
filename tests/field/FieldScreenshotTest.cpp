// Composes the field's own screens on the headless frame and saves them as
// pictures to look at: the skip veil, the status panel, the pause menu and its
// two dialogs. A few pixels are checked.
#include <gtest/gtest.h>

#include "field/FieldManager.h"
#include "framework/SaveData.h"
#include "framework/SectionRecord.h"
#include "framework/StateBase.h"
#include "platform/Headless.h"
#include "support/FieldFlowWorld.h"

using qvtest::FieldWorld;

namespace {

int Red(std::uint32_t p) { return (p >> 16) & 255; }
int Green(std::uint32_t p) { return (p >> 8) & 255; }
int Blue(std::uint32_t p) { return p & 255; }

// One frame composed from a cleared back buffer, as the frame loop does.
int DrawnFrame(FieldWorld& w, std::initializer_list<int> keys = {}) {
  ClearDrawTarget(nullptr);
  return w.Frame(keys);
}

}  // namespace

TEST(FieldScreens, SkipVeilStatusPanelPauseMenuAndDialogs) {
  FieldWorld w;
  persistentValues[4 * 2] = 0xF;  // sections 0 to 3 reached before
  sectionNodes[1].requirements = {1};
  fieldManager.startSection = 1;
  w.Enter(statekey::FieldLoad);

  DrawnFrame(w);
  ASSERT_TRUE(headless::SaveFramePng("/tmp/quillvarn-skip-loading.png"));
  // The loading cell stands at (20, 20) over the veil.
  const std::uint32_t pip = headless::PixelAt(20 + 154, 20 + 20);
  EXPECT_GT(Red(pip), 150);

  for (int i = 0; i < 20 && w.Current() != w.SubState(statekey::FieldFree); ++i) DrawnFrame(w);
  ASSERT_EQ(w.Current(), w.SubState(statekey::FieldFree));
  for (int i = 0; i < 40; ++i) DrawnFrame(w);  // the gauge pulses
  ASSERT_TRUE(headless::SaveFramePng("/tmp/quillvarn-status-panel.png"));
  // The panel is a translucent navy over the field at the right edge; the
  // field at the left is the grass of the map.
  const std::uint32_t panel = headless::PixelAt(630, 95);
  EXPECT_GT(Blue(panel), Red(panel));
  const std::uint32_t grass = headless::PixelAt(40, 40);
  EXPECT_GT(Green(grass), Blue(grass));

  DrawnFrame(w, {key::Escape});
  DrawnFrame(w);
  ASSERT_TRUE(headless::SaveFramePng("/tmp/quillvarn-pause-menu.png"));
  // The dimming sheet darkens the field.
  const std::uint32_t dimmed = headless::PixelAt(40, 40);
  EXPECT_LT(Green(dimmed), Green(grass) * 6 / 10);

  DrawnFrame(w, {key::Return});  // "指定セクションへ移動"
  DrawnFrame(w, {key::Right});
  DrawnFrame(w, {key::Right});
  ASSERT_TRUE(headless::SaveFramePng("/tmp/quillvarn-pause-skip.png"));
  DrawnFrame(w, {key::Return});
  ASSERT_TRUE(headless::SaveFramePng("/tmp/quillvarn-pause-skip-question.png"));

  DrawnFrame(w, {key::Escape});
  DrawnFrame(w, {key::Escape});
  DrawnFrame(w, {key::Down});
  DrawnFrame(w, {key::Return});  // "閲覧中断": the dialog shows from the next frame
  DrawnFrame(w);
  ASSERT_TRUE(headless::SaveFramePng("/tmp/quillvarn-pause-end.png"));
}
