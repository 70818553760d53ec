// The field's walks over its objects: one frame of movement of every object,
// and the contact test of the main object. Every walk visits the objects in
// ascending id over a snapshot taken when it begins.
#pragma once

#include "field/ObjectBase.h"

// The object of the field manager's table with this id, or null; never adds
// an object.
CharaManage* FindObject(int objectId);
// The object the arrow keys walk and the camera follows, or null when no
// object has fieldManager.mainObjectId.
CharaManage* FindMainObject();

// The direction the held arrow keys walk the main object: Up, then Down, then
// Left, then Right wins; -1 while no arrow key is down.
int HeldArrowDirection();

// One frame of every object: its move, its idle motion, its covered cells
// (written as blocked into its map's collision grid when it is solid); the
// main object's pixel offsets and map become the field's.
void UpdateObjects();

// The contact test: every other object on the main object's map that covers
// a cell the main object covers gets contactTriggered (cells of the last
// UpdateObjects). Nothing without a main object.
void CheckContactTargets();
