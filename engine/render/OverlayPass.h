#pragma once
// Drawing over the cameras' pictures for a module above the renderer: the UI registers its
// canvas pass at start-up, and every frame, after the cameras and the screen effects, the
// renderer calls it with a painter. The painter draws triangles built on the CPU with the
// unlit program, alpha blending and no culling:
//
//   void DrawCanvases(OverlayPainter& p) {
//       p.Begin();
//       p.View(camera);                       // or View(nullptr): screen pixels, y up
//       p.vertices().push_back({...});        // triangles, three vertices each
//       p.Flush(texture, clipped, clipRect);  // draws what was pushed (texture null: white)
//       p.End();
//   }
//   [[maybe_unused]] const bool registered = (SetOverlayPass(&DrawCanvases), true);

#include <cstdint>
#include <vector>

#include "engine/math/Math.h"

namespace engine {

class Camera;
class RenderBackend;
class Texture;

// A vertex of geometry built on the CPU each frame (lines, particles, the overlay).
struct ImmVertex {
    Vector3 position;
    Vector2 uv;
    uint32_t color;  // bytes R, G, B, A
};

class OverlayPainter {
public:
    explicit OverlayPainter(RenderBackend& backend) : backend_(backend) {}
    // The overlay's program state: no model transform, untinted, unlit, no fog, alpha blending
    // on both faces.
    void Begin();
    // Where the next triangles go: through `camera` (its view, projection and pixel
    // rectangle; depth-tested against the scene without writing depth), or, when null, in
    // screen pixels with y up over the whole picture, without depth.
    void View(const Camera* camera);
    // The stream the next Flush draws.
    std::vector<ImmVertex>& vertices();
    // Draws the pushed triangles sampling `texture` (white when null), scissored to `clip`
    // (pixels) when `clipped`; nothing when none were pushed.
    void Flush(Texture* texture, bool clipped, const Rect& clip);
    // Depth test and writes back on for what follows.
    void End();

private:
    RenderBackend& backend_;
};

using OverlayPass = void (*)(OverlayPainter& painter);
// The pass drawn over the cameras (one; a later call replaces it, null removes it).
void SetOverlayPass(OverlayPass pass);
OverlayPass CurrentOverlayPass();

}  // namespace engine
