#pragma once
// Screen lives in engine/graphics, below the renderer and the UI; this path keeps working for
// the code that includes it from here.
#include "engine/graphics/Screen.h"
