#include "engine/ui/UiSystem.h"

#include "engine/core/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Input.h"

namespace engine {

namespace UiSystem {
void BeginInputFrame() { Input::BeginFrame(); }
void PreUpdate() {
    Canvas::ForceUpdateCanvases();
    if (EventSystem* es = EventSystem::current()) es->Process();
}
void PreDraw() { Canvas::ForceUpdateCanvases(); }
}  // namespace UiSystem

namespace {
// Input runs late in polling, after the backend's event pump.
class InputFrameSystem final : public EngineSystem {
public:
    void PollEvents() override { UiSystem::BeginInputFrame(); }
    int Order() const override { return 1000; }
};

// Layout and pointer events early in their phases, before game systems and the renderer.
class UiFrameSystem final : public EngineSystem {
public:
    void PreUpdate() override { UiSystem::PreUpdate(); }
    void Draw() override { UiSystem::PreDraw(); }
    int Order() const override { return -1000; }
};

[[maybe_unused]] const bool gRegistered = [] {
    static InputFrameSystem input;
    static UiFrameSystem ui;
    Engine::Instance().AddSystem(&input);
    Engine::Instance().AddSystem(&ui);
    return true;
}();
}  // namespace

}  // namespace engine
