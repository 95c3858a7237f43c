/*
 * Keeps the drawable size, dpi and full-screen flag in separate atomics, so each can be read or
 * set from different threads without a lock.
 */
#include "engine/graphics/Screen.h"

#include <atomic>

namespace engine::Screen {

namespace {
std::atomic<int> gWidth{1280};
std::atomic<int> gHeight{720};
std::atomic<float> gDpi{96.0f};
std::atomic<bool> gFullScreen{false};
}  // namespace

int width() { return gWidth.load(); }
int height() { return gHeight.load(); }
void SetSize(int w, int h) {
    // Each side is checked by itself: SetSize(0, 600) keeps the width and changes the height.
    if (w > 0) gWidth = w;
    if (h > 0) gHeight = h;
}
float dpi() { return gDpi.load(); }
void SetDpi(float d) {
    if (d > 0) gDpi = d;
}
bool fullScreen() { return gFullScreen.load(); }
void SetFullScreenFlag(bool f) { gFullScreen = f; }

}  // namespace engine::Screen
