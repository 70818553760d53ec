// Still pictures and one-line texts that scripts put on numbered layers
// above the field, the objects and the status panel.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Platform.h"
#include "script/Command.h"

struct Sequence;

class PictureManageBase {
 public:
  virtual void Draw() = 0;

 protected:
  ~PictureManageBase() = default;  // always held by shared owners of the concrete class
};

// A picture of the scenario's picture list, drawn opaque at its own size.
class PictureManage final : public PictureManageBase {
 public:
  PictureManage() = default;
  // The image belongs to the picture: it goes with the last holder, whether
  // that is `pictures` or a layer still showing the picture.
  ~PictureManage();
  PictureManage(const PictureManage&) = delete;
  PictureManage& operator=(const PictureManage&) = delete;
  void Draw() override;

  std::string path;
  // 0 when made; the list's reading loads it in the background (-1 when the
  // file cannot be read), so that it is decoded long before it is shown.
  ImageHandle image = 0;
  int id = 0;
  int x = 0;
  int y = 0;
};

// One line of text in the 18-pixel font.
class StringManage final : public PictureManageBase {
 public:
  StringManage(std::string t, int c, int px, int py) : text(std::move(t)), colour(c), x(px), y(py) {}
  void Draw() override;

  std::string text;
  int colour = 0;  // 0xRRGGBB
  int x = 0;
  int y = 0;
};

// The scenario's pictures by id, and what each layer shows by layer number.
// A picture shown in a layer is the same object as its entry in `pictures`.
extern std::unordered_map<int, std::shared_ptr<PictureManage>> pictures;
extern std::map<int, std::shared_ptr<PictureManageBase>> pictureLayers;

// Reads "PictureList.txt" (id, file name per line) into `pictures`; then
// every picture of the table loads its image anew, decoded on the platform's
// image decoders while the episode starts. `pictureFolder` ends in "/".
// Images queued ahead by QueuePictureListAhead are taken over by path; those
// this list does not name are released.
void LoadPictureList(const std::string& listPath, const std::string& pictureFolder);
// Reads the same list and queues, in its order, the files that
// LoadPictureList would load from it, to be read and decoded ahead of it (on
// a screen shown before the episode); nothing but the list is opened here.
void QueuePictureListAhead(const std::string& listPath, const std::string& pictureFolder);

// Says which pictures the running sequence shows further on in its block
// (its "<pct>" shows and time-passing effects, the first few of them), in
// that order, so that they are decoded ahead of their show. Called every
// frame for every running sequence.
void ExpectPicturesAhead(const Sequence& sequence);

// The layer shows the picture (an id the list does not hold shows nothing).
void ShowPictureInLayer(int pictureId, int layer);
void ShowStringInLayer(const std::string& text, int layer, int colour, int x, int y);
void EraseLayer(int layer);
// Draws every layer once, in ascending layer number.
void DrawPictureLayers();
// Empties both tables (when a viewing ends).
void ClearPictureLayers();

// "<pct>": show picture `pictureId` at (x, y) in `layer`, or erase the layer.
class PictureCommand final : public CommandBase {
 public:
  PictureCommand(int id, int l, int m, int px, int py) : pictureId(id), layer(l), mode(m), x(px), y(py) {}
  bool Update() override;
  int NextBlock() override { return 0; }

  int pictureId;
  int layer;
  int mode;  // 0 show, 1 erase
  int x;
  int y;
};

// "<str>": show a text in `layer`, or erase the layer.
class StringCommand final : public CommandBase {
 public:
  StringCommand(std::string t, int l, int c, int m, int px, int py)
      : text(std::move(t)), layer(l), colour(c), mode(m), x(px), y(py) {}
  bool Update() override;
  int NextBlock() override { return 0; }

  std::string text;
  int layer;
  int colour;
  int mode;  // 0 show, 1 erase
  int x;
  int y;
};

std::shared_ptr<CommandBase> MakePictureCommand(const std::vector<std::string>& fields, int objectId);
std::shared_ptr<CommandBase> MakeStringCommand(const std::vector<std::string>& fields, int objectId);
