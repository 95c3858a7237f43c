#pragma once
// Where the window's input events go. The UI's input registers its translation of SDL events
// at start-up (engine/ui/InputBridge.cpp); the window system hands it every event it handles,
// before its own `onEvent` listeners.

union SDL_Event;

namespace engine {
using InputForwarder = void (*)(const SDL_Event& e);
// The translation in use (one; a later call replaces it, null removes it).
void SetInputForwarder(InputForwarder forwarder);
// Hands `e` to the registered translation (nothing without one).
void ForwardInput(const SDL_Event& e);
}  // namespace engine
