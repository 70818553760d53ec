// Start-up steps that belong to other parts of the program, gathered here so
// that WinMain reads in start-up order.
#pragma once

#include <memory>

#include "framework/StateBase.h"

// Start-up and the frame loop; returns WinMain's result.
int RunProgram();
int WinMain();

// True when the working directory holds "Data/SystemFiles", which everything
// the viewer shows comes from; else shows a message box that names the folder
// looked in, and is false.
bool FindDataFolder();
// Reads both system font files whole through the file access and installs
// for this process the first when it read whole, then the second when it read
// whole and the first is installed; shows one message box when either fails
// (with only the first installed, every face draws with it).
void InstallSystemFonts();
// Fills the two ordered tables of script command factories.
void RegisterScriptCommands();
// The title screen (null while it is not built into this program).
std::unique_ptr<StateBase> MakeTitleState();
