// The world's program-wide objects (the field and the script engine as one),
// each declared in its own header:
//   fieldManager, episodeCostumeId           field/FieldManager.h
//   fieldMaps, chipSets, mapDataFilePaths    field/FieldMap.h
//   sequenceFileGroups                       field/ResourceLoading.h
//   scriptVariables                          script/Condition.h
//   waitState                                script/Blocks.h
//   pictures, pictureLayers                  script/PictureLayers.h
//   soundEffects and their flags             script/SoundEffects.h
//   scriptCompiler                           script/Compiler.h
// The command factory tables (script/Command.h) are filled once at start-up
// and kept.
#pragma once

// Every one of them (but the factory tables) back to its start-up value.
void ResetWorld();
