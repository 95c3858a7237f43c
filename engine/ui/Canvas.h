#pragma once
// Canvases, canvas scaling and group transparency.
//
// A root canvas (one with no canvas above it) drives its own RectTransform:
//   ScreenSpaceOverlay  the rectangle covers the screen; world space is screen pixels (origin
//                       lower left, y up), scaled by the scale factor
//   ScreenSpaceCamera   the rectangle covers the camera's view at `planeDistance` in front of
//                       `worldCamera`, facing it; without a camera it behaves as an overlay
//   WorldSpace          the rectangle is placed and sized by hand
// A canvas below another canvas is part of it, unless it sets `overrideSorting`: then it is
// drawn and hit-tested as a canvas of its own with its own `sortingOrder`.

#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/render/Camera.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiTypes.h"

namespace engine {

class Canvas : public Component {
public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    // The camera a ScreenSpaceCamera canvas stands in front of (and the camera of pointer
    // events on camera and world-space canvases).
    Ref<Camera> worldCamera;
    float planeDistance = 100;     // world units in front of the camera (ScreenSpaceCamera)
    int sortingOrder = 0;          // canvases draw in ascending order; higher is hit first
    bool overrideSorting = false;  // a nested canvas with its own sorting order

    PEL_FIELDS_DERIVED(Component, renderMode, worldCamera, planeDistance, sortingOrder, overrideSorting)

    // Canvas units to screen pixels (set by a CanvasScaler on the root canvas; 1 without one).
    // Nested canvases report their root's.
    float scaleFactor() const;
    void SetScaleFactor(float f);
    // The topmost canvas this one belongs to (itself for a root canvas).
    Canvas* rootCanvas() const;
    bool isRootCanvas() const;
    // Draws and hit-tests as a canvas of its own (a root, or a nested canvas with overrideSorting).
    bool IsSortingRoot() const;
    // The sorting order used: its own for sorting roots, else its sorting root's.
    int renderOrder() const;
    // The camera for converting screen points on this canvas: none for overlays (and camera
    // canvases without a camera), else `worldCamera` (world space: the main camera when unset).
    Camera* eventCamera() const;
    RectTransform* rectTransform() const { return AsRectTransform(transform()); }

    // Brings every root canvas up to date with the screen (size, scale, placement) and
    // re-resolves the layout under it. The UI system calls it before the frame's update and
    // before drawing; call it after changing the screen size when results are needed at once.
    static void ForceUpdateCanvases();
    // Enabled canvases, in enabling order.
    static const std::vector<Canvas*>& AllCanvases();
    // The canvases that draw as their own batch (sorting roots), in drawing order: camera and
    // world-space canvases first, then overlays; each group by ascending sorting order, then
    // by enabling order.
    static void SortingRoots(std::vector<Canvas*>& out);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class CanvasScaler;
    void UpdateRoot();
    float scaleFactor_ = 1;
};

// Sets the root canvas's scale factor from the screen size.
class CanvasScaler : public Component {
public:
    UiScaleMode uiScaleMode = UiScaleMode::ConstantPixelSize;
    float scaleFactor = 1;                  // ConstantPixelSize
    Vector2 referenceResolution{800, 600};  // ScaleWithScreenSize
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0;  // 0: match width, 1: match height
    float referencePixelsPerUnit = 100;
    float referenceDPI = 96;  // ConstantPhysicalSize: the DPI giving scale 1

    PEL_FIELDS_DERIVED(Component, uiScaleMode, scaleFactor, referenceResolution, screenMatchMode,
                       matchWidthOrHeight, referencePixelsPerUnit, referenceDPI)

    // The scale factor these settings give for a screen of the given size in pixels.
    float ComputeScaleFactor(float screenWidth, float screenHeight) const;
};

// Transparency, interactivity and hit-testing of everything at and below its object. Groups
// nest: alphas multiply, and a child is interactable / hit-testable only when every group
// above it (up to one that ignores parent groups) allows it. Disabled groups count for nothing.
class CanvasGroup : public Component {
public:
    float alpha = 1;  // 0 .. 1
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    PEL_FIELDS_DERIVED(Component, alpha, interactable, blocksRaycasts, ignoreParentGroups)
};

// What the groups at and above a transform say about it.
struct GroupState {
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
};
namespace CanvasGroups {
GroupState Evaluate(const Transform* t);
// Folds one object's enabled groups into the state coming from above (a group that ignores
// parent groups starts over from its own values).
void Apply(const Object* object, GroupState& state);
}  // namespace CanvasGroups

}  // namespace engine
