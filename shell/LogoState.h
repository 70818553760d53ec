// mStateLogo: the logo fading in and out once at start-up.
#pragma once

#include "framework/StateBase.h"
#include "platform/Platform.h"

class mStateLogo : public StateBase {
 public:
  explicit mStateLogo(ImageHandle logoImage) : logoImage(logoImage) {}

  void Update() override;
  void Draw() override;
  void PostDraw() override {}
  int NextState() override;
  void EndFrame() override {}
  void OnEnter() override {}

  ImageHandle logoImage;
  int counter = 0;
  int brightness = 0;
};
