#pragma once
// The size of what the game draws on: the window's drawable, or the offscreen target.

namespace engine::Screen {
// Pixels; 1280 × 720 until a renderer reports its size.
int width();
int height();
// Set by the renderer when the drawable size changes.
void SetSize(int width, int height);
// Dots per inch of the display (96 when unknown).
float dpi();
void SetDpi(float dpi);
bool fullScreen();
void SetFullScreenFlag(bool fullScreen);
}  // namespace engine::Screen
