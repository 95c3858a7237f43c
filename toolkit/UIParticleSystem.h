#pragma once
// Shows an engine particle system inside the UI: the system simulates as usual (advanced every
// frame by the unscaled frame time, so it moves while the game is paused), its own renderer is
// given a material that draws nothing, and this graphic draws the live particles as textured
// quads in its local space, between the other UI elements. Texture-sheet animation picks each
// particle's tile.
//
// Fields that hold a texture or a shader are set in code only (templates cannot name them):
// the texture is otherwise taken from the renderer's material when the system is bound.

#include <memory>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/render/ParticleSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Sprite.h"

namespace engine {
class Shader;
class Texture;
}  // namespace engine

namespace Tavrik {

class UIParticleSystem : public engine::MaskableGraphic {
public:
    // Given to the system's renderer so that it draws nothing; looked up by the name
    // "Tavrik/UI/Hidden" at creation when none is set.
    std::shared_ptr<engine::Shader> hiddenShader;
    // Drawn for each particle.
    std::shared_ptr<engine::Texture> particleTexture;
    // Used when no texture is set: its texture and its outer uv rectangle.
    std::shared_ptr<engine::Sprite> particleSprite;
    // The simulated source; the particle system on this object when not set.
    engine::Ref<engine::ParticleSystem> currentParticleSystem;

    // runtime state
    // Buffer for the live particles, sized to the system's maximum particle count (empty: none).
    std::vector<engine::ParticleSystem::Particle> particles;
    engine::UIVertex quad[4];        // scratch quad reused for every particle
    engine::Vector4 uv{0, 0, 0, 0};  // (min x, min y, max x, max y) without a sheet
    engine::ParticleSystem::TextureSheetAnimationModule textureSheetAnimation;  // as bound
    int textureSheetAnimationFrames = 0;                   // tiles X × tiles Y when the sheet is on
    engine::Vector2 textureSheedAnimationFrameSize{0, 0};  // (1 / tiles X, 1 / tiles Y) when on

    PEL_FIELDS_DERIVED(MaskableGraphic, particleSprite, currentParticleSystem)

    // Binds the particle system (and hides its own drawing), prepares the particle buffer and
    // the uv data. False when there is no particle system.
    bool Initialize();

    // particleTexture, else the sprite's texture, else none.
    engine::Texture* mainTexture() const override;

    // Looks up the hidden shader when none is set and binds; disables itself when there is
    // no particle system to show.
    void Awake() override;
    void Update() override;

protected:
    void OnPopulateMesh(engine::UiMesh& mesh) override;

private:
    void HideRenderer(engine::ParticleSystemRenderer* renderer);
};

}  // namespace Tavrik
