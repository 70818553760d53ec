// mStateTitle (2000): the title picture with its two-item menu and the title
// music; starts the game (3000) or asks the frame loop to quit.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/SelectWindow.h"
#include "framework/StateBase.h"
#include "platform/Platform.h"

extern const std::vector<std::string> titleMenuItems;  // "閲覧開始", "終了"
constexpr int gameVersion[3] = {1, 0, 0};
constexpr int libraryVersion[3] = {1, 0, 0};

class mStateTitle : public StateBase {
 public:
  mStateTitle();

  void Update() override;
  void Draw() override;
  void PostDraw() override {}
  int NextState() override;
  void EndFrame() override {}
  void OnEnter() override;

  int phase = 0;  // 0 fade-in, 1 menu, 2 fade-out
  ImageHandle titleImage = -1;
  std::unique_ptr<SelectWindow> menu;
  int choice = -1;  // the chosen item, -1 = none
};

std::unique_ptr<StateBase> CreateTitleState();
