#pragma once
// The screen facts moved below the renderer; this path stays for the code that includes it here.
#include "engine/graphics/Screen.h"
