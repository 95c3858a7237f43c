#pragma once
// The UI's place in the frame loop. Registered with the engine at start-up:
//   end of event polling   Input::BeginFrame (after the window backend injected its events)
//   before Update          canvases brought up to date, then the EventSystem's pointer events
//   before drawing         canvases brought up to date again (the renderer draws after this)

namespace engine::UiSystem {

// The work of each hook, callable directly (tests driving the UI without a frame).
void BeginInputFrame();
void PreUpdate();
void PreDraw();

}  // namespace engine::UiSystem
