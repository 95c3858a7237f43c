#pragma once
// Marks the main UI canvas: when created, a canvas on the same object becomes
// GameManager::Canvas(), under which screens without a canvas of their own are placed.

#include "engine/core/Object.h"

namespace Tavrik {

class GameCanvas : public engine::Component {
public:
    void Awake() override;
};

}  // namespace Tavrik
