// The camera that follows the main object and stops at the map's edges, and
// the drawing of one field frame: the map layers under the objects, the
// objects row by row, the layers over them, the status panel, the picture
// layers, the message windows, the choice window over its dimming sheet and
// the flash overlay.
#pragma once

// Sets the camera fields of fieldManager from the main object's cell on the
// current map. Leaves them as they are while there is no main object or the
// current map is none of the three an object can stand on.
void UpdateCamera();

// Draws the lower (layer keys below 100) or upper (100 and above) layers of a
// map, each in ascending key, as the 12 x 10 tiles from one tile left of and
// above the view's edge tile.
void DrawMapLayers(int mapId, int firstTileColumn, int firstTileRow, int shiftX, int shiftY, int halfX, int halfY,
                   bool pinnedX, bool pinnedY, bool upper);

// Draws the whole field frame (the draw of the free-roaming state, also used by
// the skip state and under the pause menu).
void DrawFieldScreen();
