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

bool FindDataFolder() {
  if (QueryFileSize(kLogoImagePath) >= 0) return true;
  std::string missing = std::string("\"") + kLogoImagePath + "\" file";
  for (const char* folder : {"Data", "Data/SystemFiles"}) {
    // Found as the file access finds it, in any case of letters.
    std::string found = ResolveDiskPath(folder);
    std::error_code error;
    if (!found.empty() && std::filesystem::is_directory(found, error)) continue;
    missing = std::string("\"") + folder + "\" folder";
    break;
  }
  std::string here = GetWorkingDir();
  if (here.empty()) here = "the current folder";
  std::string text = "Quillvarn cannot start: it found no " + missing + " in\n" + here +
                     "\nStart Quillvarn from the folder that holds its \"Data\" folder.";
  ShowMessageBox(text.c_str(), "Quillvarn");
  return false;
}
