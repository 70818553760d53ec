#include "script/PictureLayers.h"

#include <algorithm>
#include <map>
#include <set>

#include "fileaccess/FileAccess.h"
#include "framework/Fonts.h"
#include "framework/TextData.h"
#include "script/ScreenCommands.h"
#include "script/ScriptText.h"
#include "script/Sequence.h"

std::unordered_map<int, std::shared_ptr<PictureManage>> pictures;
std::map<int, std::shared_ptr<PictureManageBase>> pictureLayers;

PictureManage::~PictureManage() { ReleaseHandle(image); }

void PictureManage::Draw() { DrawImage(x, y, image, 0); }

// The text comes from the script: it is drawn as it stands, with no value
// given for any conversion it may hold ("%%" shows one percent sign).
void StringManage::Draw() {
  DrawFormattedText(x, y, static_cast<unsigned int>(colour), fontHandles[kFont18], text.c_str());
}

namespace {
struct ListedPicture {
  int id;
  std::string path;
};

// The lines of a picture list that name a picture, in the list's order;
// false when the list does not open.
bool ReadPictureList(const std::string& listPath, const std::string& pictureFolder,
                     std::vector<ListedPicture>& listed) {
  listed.clear();
  FileHandle handle = OpenTextFile(listPath);
  if (handle == 0) return false;
  std::string buffer;
  while (FileHandleAtEnd(handle) == 0) {
    if (ReadTextLine(buffer, kTextLineBufferSize, handle) < 0) break;
    std::string line(buffer.c_str());
    if (line.empty() || scripttext::IsComment(line)) continue;
    std::vector<std::string> fields = SplitByComma(line);
    if (fields.size() != 2) continue;
    listed.push_back({ParseLenientInt(fields[0]), pictureFolder + fields[1]});
  }
  CloseFileHandle(handle);
  return true;
}
}  // namespace

void LoadPictureList(const std::string& listPath, const std::string& pictureFolder) {
  std::vector<ListedPicture> lines;
  if (!ReadPictureList(listPath, pictureFolder, lines)) {
    ReleaseImagesQueuedAhead();
    return;
  }
  std::vector<std::shared_ptr<PictureManage>> listed;  // in the list's order
  for (ListedPicture& line : lines) {
    auto picture = std::make_shared<PictureManage>();
    picture->path = std::move(line.path);
    picture->id = line.id;
    pictures[picture->id] = picture;  // a later line with the same id replaces it
    listed.push_back(picture);
  }
  // Every entry loads its image anew, also those of an earlier list (after
  // this list's, in id order); the image it held before is not reachable any
  // more. The loads only record the files, in the list's order: the frames
  // read and decode them ahead in that order, the order a story shows them,
  // so that neither the entry nor memory grows with the length of the list.
  std::set<const PictureManage*> loaded;
  auto load = [&](const std::shared_ptr<PictureManage>& picture) {
    if (!picture || !loaded.insert(picture.get()).second) return;
    ReleaseHandle(picture->image);
    picture->image = QueueImageFile(picture->path.c_str());
  };
  for (const auto& picture : listed)
    if (pictures.at(picture->id) == picture) load(picture);
  std::map<int, std::shared_ptr<PictureManage>> earlier(pictures.begin(), pictures.end());
  for (const auto& [id, picture] : earlier) load(picture);
  // Every time-passing effect of a story shows the same strip: it is kept
  // ready between them rather than read and decoded again for each.
  if (auto strip = pictures.find(kTimePassingPicture); strip != pictures.end() && strip->second)
    ExpectImageAgain(strip->second->image);
  // What was queued ahead for a list that has changed since is not wanted.
  ReleaseImagesQueuedAhead();
}

void QueuePictureListAhead(const std::string& listPath, const std::string& pictureFolder) {
  std::vector<ListedPicture> listed;
  ReadPictureList(listPath, pictureFolder, listed);
  // The lines LoadPictureList keeps: the last of each id.
  std::map<int, std::size_t> last;
  for (std::size_t i = 0; i < listed.size(); ++i) last[listed[i].id] = i;
  for (std::size_t i = 0; i < listed.size(); ++i)
    if (last[listed[i].id] == i) QueueImageFileAhead(listed[i].path.c_str());
}

void ExpectPicturesAhead(const Sequence& sequence) {
  // Enough to cover a scene's next shows; a block of thousands of lines is
  // not walked to its end every frame.
  constexpr int kPicturesAhead = 4;
  constexpr std::size_t kCommandsAhead = 256;
  auto block = sequence.blocks.find(sequence.currentBlock);
  if (block == sequence.blocks.end()) return;
  const CommandList& commands = block->second;
  int found = 0;
  const std::size_t end = std::min(commands.size(), sequence.current + kCommandsAhead);
  for (std::size_t i = sequence.current; i < end && found < kPicturesAhead; ++i) {
    int id = -1;
    if (const auto* show = dynamic_cast<const PictureCommand*>(commands[i].get()); show && show->mode == 0)
      id = show->pictureId;
    else if (dynamic_cast<const TimeElapsedEffectCommand*>(commands[i].get())) id = kTimePassingPicture;
    if (id < 0) continue;
    auto picture = pictures.find(id);
    if (picture == pictures.end() || !picture->second) continue;
    ExpectImageSoon(picture->second->image);
    ++found;
  }
}

void ShowPictureInLayer(int pictureId, int layer) {
  auto it = pictures.find(pictureId);
  if (it == pictures.end() || !it->second) {
    // No such picture: the layer shows nothing rather than an empty item.
    EraseLayer(layer);
    return;
  }
  pictureLayers[layer] = it->second;
}

void ShowStringInLayer(const std::string& text, int layer, int colour, int x, int y) {
  pictureLayers[layer] = std::make_shared<StringManage>(text, colour, x, y);
}

void EraseLayer(int layer) { pictureLayers.erase(layer); }

void DrawPictureLayers() {
  for (auto& [layer, item] : pictureLayers)
    if (item) item->Draw();
}

void ClearPictureLayers() {
  pictures.clear();
  pictureLayers.clear();
}

bool PictureCommand::Update() {
  if (mode == 0) {
    auto it = pictures.find(pictureId);
    if (it != pictures.end() && it->second) {
      it->second->x = x;
      it->second->y = y;
    }
    ShowPictureInLayer(pictureId, layer);
  } else {
    EraseLayer(layer);
  }
  return true;
}

bool StringCommand::Update() {
  if (mode == 0) ShowStringInLayer(text, layer, colour, x, y);
  else EraseLayer(layer);
  return true;
}

std::shared_ptr<CommandBase> MakePictureCommand(const std::vector<std::string>& fields, int) {
  using namespace commandfields;
  if (!HasTag(fields, "<pct>") || fields.size() != 6) return nullptr;
  return std::make_shared<PictureCommand>(Number(fields[2]), Number(fields[3]), ShowMode(fields[1]), Number(fields[4]),
                                          Number(fields[5]));
}

std::shared_ptr<CommandBase> MakeStringCommand(const std::vector<std::string>& fields, int) {
  using namespace commandfields;
  if (!HasTag(fields, "<str>") || fields.size() != 7) return nullptr;
  return std::make_shared<StringCommand>(fields[1], Number(fields[2]), scripttext::FirstHexColour(fields[3]),
                                         ShowMode(fields[4]), Number(fields[5]), Number(fields[6]));
}
