#pragma once
// The frame's public surface for the gameplay: the input state the screens' controls fill in
// and the on-screen controller base the rider's controller derives from. The gameplay includes
// the frame only through this header (scripts/check-layers).

#include "frame/InputManager.h"
#include "frame/UiPlayerControllerBase.h"
