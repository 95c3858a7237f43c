#pragma once
// Turns SDL input events into the UI's injected input (internal to engine/render).

union SDL_Event;

namespace engine {
// `screenHeight` flips SDL's top-down y into the engine's bottom-up screen points.
void ForwardInput(const SDL_Event& e, int screenHeight);
}  // namespace engine
