#pragma once
// Images: a sprite drawn over the rectangle (plain, nine-sliced or partly filled), and
// RawImage, any texture with a uv rectangle (render textures, video frames).

#include <memory>

#include "engine/ui/Graphic.h"
#include "engine/ui/Sprite.h"

namespace engine {

class Image : public MaskableGraphic {
public:
    std::shared_ptr<Sprite> sprite;  // none: plain white
    ImageType type = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    int fillOrigin = 0;    // see FillMethod (UiTypes.h)
    float fillAmount = 1;  // 0 .. 1 (clamped when drawn), Filled only
    bool fillClockwise = true;
    bool fillCenter = true;       // Sliced: draw the middle part
    bool preserveAspect = false;  // Simple and Filled: keep the sprite's aspect inside the rectangle

    PEL_FIELDS_DERIVED(MaskableGraphic, sprite, type, fillMethod, fillOrigin, fillAmount, fillClockwise,
                       fillCenter, preserveAspect)

    Texture* mainTexture() const override;
    // Sprite pixels per canvas unit: the sprite's pixelsPerUnit over the canvas scaler's
    // reference pixels per unit (1 without a sprite or scaler).
    float pixelsPerUnit() const;
    // Makes the rectangle the sprite's size (anchors collapsed onto anchorMin).
    void SetNativeSize();

protected:
    void OnPopulateMesh(UiMesh& mesh) override;
    bool NeedsRebuild() const override;

private:
    Rect DrawingRect() const;
    void PopulateSliced(UiMesh& mesh, const Rect& r, Color32 c) const;
    void PopulateFilled(UiMesh& mesh, const Rect& r, Color32 c) const;
    // runtime: what the mesh was built from
    struct Built {
        const Sprite* sprite = nullptr;
        ImageType type{};
        FillMethod method{};
        int origin = 0;
        float amount = -1;
        bool clockwise = true, center = true, aspect = false;
        bool operator==(const Built&) const = default;
    };
    Built Current() const;
    Built built_;
};

class RawImage : public MaskableGraphic {
public:
    std::shared_ptr<Texture> texture;  // none: the material's, else plain white
    Rect uvRect{0, 0, 1, 1};

    PEL_FIELDS_DERIVED(MaskableGraphic, uvRect)

    Texture* mainTexture() const override;

protected:
    void OnPopulateMesh(UiMesh& mesh) override;
    bool NeedsRebuild() const override { return !(builtUv_ == uvRect); }

private:
    Rect builtUv_{-1, -1, -1, -1};
};

}  // namespace engine
