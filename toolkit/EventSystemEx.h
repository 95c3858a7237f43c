#pragma once
// EventSystemEx: pointer event data for the primary pointer, read straight from the input and
// the UI raycast, for code that polls the pointer instead of receiving UI events.
//
// Every query raycasts into one process-wide result list, cleared after each use, so polling
// allocates nothing once the list has grown. Main thread only.

#include <memory>
#include <vector>

#include "engine/ui/EventSystem.h"

namespace Tavrik::EventSystemEx {

// Pointer event data of the primary pointer (the mouse, or the first touch acting as it):
//   - `cached` (used flag reset) when given, else new data for `eventSystem`;
//   - with the cursor locked, position (-1, -1) and no movement; otherwise the movement from
//     the data's previous position and the new position;
//   - this frame's scroll movement and the left button;
//   - the current raycast: the first live hit of the whole UI at the position (through
//     `eventSystem` when given).
// Keep the returned data and pass it back as `cached` to reuse it.
std::shared_ptr<engine::PointerEventData> GetTouchPointerEventData(
    engine::EventSystem* eventSystem, std::shared_ptr<engine::PointerEventData> cached = nullptr);

// The same as GetTouchPointerEventData.
inline std::shared_ptr<engine::PointerEventData> GetEventData(
    engine::EventSystem* self, std::shared_ptr<engine::PointerEventData> cached = nullptr) {
    return GetTouchPointerEventData(self, std::move(cached));
}

// The first result whose object still exists; an empty result when none.
engine::RaycastResult FindFirstRaycast(const std::vector<engine::RaycastResult>& candidates);

}  // namespace Tavrik::EventSystemEx
