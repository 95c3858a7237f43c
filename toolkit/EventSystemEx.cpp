#include "toolkit/EventSystemEx.h"

#include "engine/ui/Input.h"

namespace Tavrik::EventSystemEx {

namespace {
// The shared raycast results; empty between queries.
std::vector<engine::RaycastResult>& RaycastResults() {
    static std::vector<engine::RaycastResult> results;
    return results;
}
}  // namespace

std::shared_ptr<engine::PointerEventData> GetTouchPointerEventData(
    engine::EventSystem* eventSystem, std::shared_ptr<engine::PointerEventData> cached) {
    std::shared_ptr<engine::PointerEventData> data = std::move(cached);
    if (data) data->Reset();
    else data = std::make_shared<engine::PointerEventData>(eventSystem);

    engine::Vector3 mouse = engine::Input::mousePosition();
    if (engine::Cursor::lockState() == engine::CursorLockMode::Locked) {
        data->position = {-1, -1};
        data->delta = {0, 0};
    } else {
        engine::Vector2 position{mouse.x, mouse.y};
        data->delta = position - data->position;
        data->position = position;
    }
    data->scrollDelta = engine::Input::mouseScrollDelta();
    data->button = engine::PointerButton::Left;

    auto& results = RaycastResults();
    if (eventSystem) eventSystem->RaycastAll(*data, results);
    else engine::EventSystem::RaycastAllAt(data->position, results);
    data->pointerCurrentRaycast = FindFirstRaycast(results);
    results.clear();
    return data;
}

engine::RaycastResult FindFirstRaycast(const std::vector<engine::RaycastResult>& candidates) {
    return engine::EventSystem::FindFirstRaycast(candidates);
}

}  // namespace Tavrik::EventSystemEx
