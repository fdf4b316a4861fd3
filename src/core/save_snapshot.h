// The snapshot of a saved game made from the running game (MakeSave), and put back into it after
// the reset of a load.
#pragma once

#include <cstddef>

#include "data/save_file.h"

namespace tov {

struct GameState;

// Everything a load gives back: the contexts with the save point as the innermost position and
// the macro locals, the normal variables, every sprite with its motions and text, every image's
// source, the triggers that can be made again, and the window, pointer and music names.
SaveSnapshot CaptureSnapshot(GameState& game);

// What ApplySnapshot could not give back.
struct ApplyReport {
    size_t missingPictures = 0;  // images whose picture file cannot be loaded now
    size_t lostTriggers = 0;     // triggers whose object or actions do not exist now
};

// Puts the variables, sprites, images and triggers back (the contexts are the load's). Sprites
// and images that do not exist now are passed over. A sprite keeps what its record cannot say
// truthfully: whether it is a group, carries a text window or an animation, or holds a back
// image; the rest of its flags come from the record.
ApplyReport ApplySnapshot(GameState& game, const SaveSnapshot& snapshot);

}  // namespace tov
