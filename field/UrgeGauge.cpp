#include "field/UrgeGauge.h"

#include <algorithm>
#include <regex>

#include "framework/Fonts.h"
#include "framework/RegexText.h"

namespace {

unsigned int White() { return MakeColor(255, 255, 255); }
unsigned int Hex(unsigned int rgb) { return MakeColor((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255); }

const std::regex& HeaderPattern() {
  static const std::regex pattern(R"(\[.*\])");
  return pattern;
}
const std::regex& VolumeHeader() {
  static const std::regex pattern(R"(\[Volume\])");
  return pattern;
}
const std::regex& AnimationHeader() {
  static const std::regex pattern(R"(\[Animation\])");
  return pattern;
}

}  // namespace

HaisetsuyokuStatusManager::HaisetsuyokuStatusManager(const std::string& scenarioFolder) {
  volumeImages.max_load_factor(1.0f);
  animationTemplates.max_load_factor(1.0f);
  const std::string imageFolder = AppendSlash(scenarioFolder) + kStatusImageFolder + "/";
  LoadStatusFileInfo(imageFolder + kStatusInfoFile, imageFolder);
}

void HaisetsuyokuStatusManager::LoadStatusFileInfo(const std::string& filePath, const std::string& imageFolder) {
  // Every read starts outside any section: lines before the first header of a
  // file are ignored, whichever file was read before.
  bool inVolume = false;
  bool inAnimation = false;
  int entries = 0;
  ForEachTextLine(filePath, [&](const std::string& line) {
    if (IsSkippedLine(line) || entries >= kMaxStatusInfoEntries) return;
    if (MatchesWhole(line, HeaderPattern())) {
      inVolume = MatchesWhole(line, VolumeHeader());
      inAnimation = MatchesWhole(line, AnimationHeader());
      return;
    }
    const std::vector<std::string> fields = SplitByComma(line);
    if (inVolume && fields.size() == 2) {
      ++entries;
      const int level = ParseLenientInt(fields[0]);
      // Read as an episode starts, decoded on the image decoders meanwhile.
      const ImageHandle image = LoadImageFileInBackground((imageFolder + fields[1]).c_str());
      auto it = volumeImages.find(level);
      if (it != volumeImages.end()) {
        ReleaseHandle(it->second);  // nothing else holds the replaced picture
        it->second = image;
      } else {
        volumeImages.emplace(level, image);
      }
    } else if (inAnimation && fields.size() == 3) {
      ++entries;
      const int id = ParseLenientInt(fields[0]);
      const int frames = std::clamp(ParseLenientInt(fields[2]), 0, kGaugeAnimationMaxFrames);
      AnimationStrip strip =
          MakeAnimationStrip(imageFolder + fields[1], kGaugeAnimationFrameWidth, kGaugeAnimationFrameHeight, frames, 1,
                             kGaugeAnimationX, kGaugeAnimationY, kGaugeAnimationFrameTime);
      auto it = animationTemplates.find(id);
      if (it != animationTemplates.end()) {
        for (ImageHandle frame : it->second.frames) ReleaseHandle(frame);
        it->second = std::move(strip);
      } else {
        animationTemplates.emplace(id, std::move(strip));
      }
    }
  });
}

void HaisetsuyokuStatusManager::EnqueueGaugeAnimation(const GaugeAnimationRequest& request) {
  if (request.id == -1) {
    animationQueue.clear();
    return;
  }
  // An id the file did not define plays a strip without frames: nothing is
  // drawn while it stands in the queue (the template table gains no entry),
  // and a limited one leaves it after its loops (see AnimationStrip::Update).
  AnimationStrip strip;
  if (auto it = animationTemplates.find(request.id); it != animationTemplates.end()) strip = it->second;
  strip.frameTime = request.frameTime;
  if (request.loops == -1) {
    strip.limited = 0;  // loops with the template's step until the queue is emptied
  } else {
    strip.limited = 1;
    strip.loopLimit = request.loops;
    strip.step = animationStep;
  }
  animationQueue.push_back(std::move(strip));
}

void HaisetsuyokuStatusManager::UpdateGaugeAnimation() {
  if (animationQueue.empty()) return;
  AnimationStrip& first = animationQueue.front();
  first.Update();
  if (first.limited != 0 && first.finished != 0) animationQueue.pop_front();
}

void HaisetsuyokuStatusManager::TickPulse() {
  if (!active) return;
  // The count runs modulo 2^31, a multiple of the 128-count cycle, so the
  // pulse goes on without a jump where a plain int would overflow.
  const unsigned int next = static_cast<unsigned int>(pulseCounter) + static_cast<unsigned int>(pulseSpeed);
  pulseCounter = static_cast<int>(next & 0x7FFFFFFFu);
}

void HaisetsuyokuStatusManager::SetSpeed(int speed) {
  pulseSpeed = speed;
  animationStep = speed;
  for (AnimationStrip& strip : animationQueue) strip.step = speed;
}

void HaisetsuyokuStatusManager::ReleaseVolumeImages() {
  for (auto& [level, image] : volumeImages) ReleaseHandle(image);
}

int HaisetsuyokuStatusManager::PulseOffsetFor(int pulseCounter) {
  const int t = (pulseCounter / 16) % 8;
  return t <= 4 ? t : 8 - t;
}

unsigned int HaisetsuyokuStatusManager::ValueColour(int value) {
  if (value >= 100) return Hex(0xFF0000);
  if (value >= 80) return Hex(0xFF7F50);
  if (value >= 65) return Hex(0xFFA500);
  if (value >= 50) return Hex(0xFFFF00);
  return Hex(0x3CB371);
}

void HaisetsuyokuStatusManager::DrawGaugeIn(int x1, int y1, int x2, int y2, const char* label) {
  const int c = PulseOffsetFor(pulseCounter);
  pulseOffset = c;
  // The picture widens by 2c while it gets 2c shorter, about its rectangle.
  // A level without a picture draws nothing.
  if (auto it = volumeImages.find(imageKey); it != volumeImages.end())
    DrawImageStretched(x1 - c, y1 + c, x2 + c, y2 - c, it->second, 1);

  DrawFormattedText(490, 321, White(), FontOfSize(16), label);

  if (popRequested && !popping) {
    popCountdown = kGaugePopFrames;
    popRequested = false;
    popping = true;
  }
  const unsigned int colour = ValueColour(value);
  if (popping) {
    // Each larger size starts one pixel further up and left, so the number
    // grows about its place.
    if (popCountdown > 12) {
      DrawFormattedText(555, 307, colour, FontOfSize(31), "%3d", value);
    } else if (popCountdown >= 7) {
      DrawFormattedText(556, 308, colour, FontOfSize(30), "%3d", value);
    } else {
      DrawFormattedText(557, 309, colour, FontOfSize(29), "%3d", value);
    }
    popCountdown -= 1;
    if (popCountdown <= 0) popping = false;
  } else {
    DrawFormattedText(558, 310, colour, FontOfSize(28), "%3d", value);
  }
  DrawFormattedText(620, 321, White(), FontOfSize(15), "%%");
}

void HaisetsuyokuStatusManager::DrawGaugeAnimation() {
  if (animationQueue.empty()) return;
  animationQueue.front().Draw();
}

void NyouiStatusManager::DrawGauge() { DrawGaugeIn(465, 130, 657, 360, "尿意 : "); }

void BenniStatusManager::DrawGauge() { DrawGaugeIn(475, 140, 645, 349, "便意 : "); }
