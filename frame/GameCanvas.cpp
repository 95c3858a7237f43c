/*
 * On Awake, hands its object's canvas to GameManager, replacing an earlier one; without a canvas
 * nothing changes.
 */
#include "frame/GameCanvas.h"

#include "engine/ui/Canvas.h"
#include "frame/GameManager.h"

namespace Tavrik {

void GameCanvas::Awake() {
    if (auto* canvas = GetComponent<engine::Canvas>()) GameManager::SetCanvas(canvas);
}

}  // namespace Tavrik

PEL_REGISTER_TYPE(Tavrik::GameCanvas, "GameCanvas");
