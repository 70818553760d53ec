#include "shell/StartUp.h"

#include <filesystem>
#include <string>

#include "fileaccess/FileAccess.h"
#include "platform/Platform.h"
#include "platform/services/DiskFile.h"
#include "script/Command.h"
#include "shell/TitleState.h"

void RegisterScriptCommands() {
  RegisterCommandFactoriesA();
  RegisterCommandFactoriesB();
}

std::unique_ptr<StateBase> MakeTitleState() { return CreateTitleState(); }

namespace {

// Whether the disk has the path, found as the file access finds it (in any
// case of letters), as a folder or as a file.
bool OnDisk(const char* path, bool folder) {
  const std::string found = ResolveDiskPath(path);
  std::error_code error;
  if (found.empty()) return false;
  return folder ? std::filesystem::is_directory(found, error) : std::filesystem::is_regular_file(found, error);
}

}  // namespace

bool FindDataFolder() {
  if (QueryFileSize(kLogoImagePath) >= 0) return true;
  // What is missing, and what to do about it: the advice follows from what
  // the folder does hold.
  const std::string logo = std::string("\"") + kLogoImagePath + "\" file";
  std::string missing, advice;
  if (!OnDisk("Data", true)) {
    missing = "\"Data\" folder";
    advice = "Start Quillvarn from the folder that holds its \"Data\" folder.";
  } else if (OnDisk("Data/SystemFiles.DXA", false)) {
    // The archive stands for the folder: a logo that is not served from it
    // means the archive is broken or short, not that the folder is wrong.
    missing = logo;
    advice = std::string("The archive \"Data/SystemFiles.DXA\" there does not hold it") +
             (OnDisk("Data/SystemFiles", true) ? ", nor does the folder \"Data/SystemFiles\"" : "") +
             ": the archive is damaged or incomplete, or was packed with another key. Put a whole copy of "
             "Quillvarn's \"Data/SystemFiles.DXA\" in its place.";
  } else if (!OnDisk("Data/SystemFiles", true)) {
    missing = "\"Data/SystemFiles\" folder";
    advice =
        "The \"Data\" folder there holds no system files (neither \"Data/SystemFiles\" nor "
        "\"Data/SystemFiles.DXA\"): start Quillvarn from the folder that holds its own \"Data\" folder, or put "
        "its system files back.";
  } else {
    missing = logo;
    advice =
        "The system files in \"Data/SystemFiles\" there are incomplete: put a whole copy of Quillvarn's "
        "\"Data/SystemFiles\" folder in its place.";
  }
  std::string here = GetWorkingDir();
  if (here.empty()) here = "the current folder";
  const std::string text = "Quillvarn cannot start: it found no " + missing + " in\n" + here + "\n" + advice;
  ShowMessageBox(text.c_str(), "Quillvarn");
  return false;
}
