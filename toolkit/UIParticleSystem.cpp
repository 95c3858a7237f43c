/*
 * Draws the particles of an engine particle system through the UI mesh path. Awake binds the
 * system; each Update then advances it if it plays on awake and marks the vertices dirty, so that
 * OnPopulateMesh copies the live particles into the buffer and adds one quad for each. The uv
 * rectangle and the sheet layout are worked out in Initialize, so later changes to the sprite or
 * the sheet settings need another call to take effect.
 */
#include "toolkit/UIParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.h"
#include "engine/render/Material.h"
#include "engine/ui/Canvas.h"
#include "toolkit/GameObjectEx.h"

namespace Tavrik {

PEL_REGISTER_TYPE(UIParticleSystem, "Tavrik.UIParticleSystem");

namespace {
constexpr const char* kHiddenShaderName = "Tavrik/UI/Hidden";
// The hidden shader is ours: make its name known to the renderer's shader table.
[[maybe_unused]] const bool hiddenShaderRegistered =
    (engine::Shader::Register(kHiddenShaderName, engine::Shader::Kind::Hidden), true);
}  // namespace

// The shader is looked up before Initialize, because HideRenderer builds its material from it.
void UIParticleSystem::Awake() {
    MaskableGraphic::Awake();
    if (!hiddenShader) hiddenShader = engine::Shader::Find(kHiddenShaderName);
    if (!Initialize()) SetEnabled(false);
}

void UIParticleSystem::HideRenderer(engine::ParticleSystemRenderer* renderer) {
    if (!renderer) return;
    // A new material is assigned instead of changing the existing one, which other renderers may
    // share. The shader named "Hidden" is the fallback when hiddenShader is null.
    auto material =
        std::make_shared<engine::Material>(hiddenShader ? hiddenShader : engine::Shader::Find("Hidden"));
    material->name = kHiddenShaderName;
    renderer->SetSharedMaterial(std::move(material));
    GameObjectEx::RefreshMaterials(gameObject());
}

bool UIParticleSystem::Initialize() {
    auto* renderer = GetComponent<engine::ParticleSystemRenderer>();
    if (!currentParticleSystem) {
        auto* system = GetComponent<engine::ParticleSystem>();
        if (!system) return false;
        currentParticleSystem = system;
        if (!renderer) renderer = system->gameObject()->AddComponent<engine::ParticleSystemRenderer>();
        const auto& shared = renderer->sharedMaterial();
        // Read before HideRenderer replaces the material, or its texture could no longer be found
        // there.
        if (shared && shared->HasProperty("_MainTex")) particleTexture = shared->mainTexture;
        particles.clear();
        HideRenderer(renderer);
    } else {
        // A system on another object is drawn by the renderer there.
        if (!renderer) renderer = currentParticleSystem->GetComponent<engine::ParticleSystemRenderer>();
        if (renderer && !renderer->sharedMaterial()) HideRenderer(renderer);
    }

    engine::ParticleSystem* system = currentParticleSystem.Get();
    // Sized only while empty, so a later rise of maxParticles does not enlarge it. A negative
    // maximum counts as 0, since the cast would turn it into a huge size.
    if (particles.empty()) particles.resize(static_cast<size_t>(std::max(0, system->main.maxParticles)));

    // A set texture wins over the sprite, as in mainTexture(), so the uv rectangle fits the
    // texture drawn. With neither, uv keeps its earlier value.
    if (!particleTexture && particleSprite) uv = particleSprite->outerUV();
    else if (particleTexture) uv = {0, 0, 1, 1};

    textureSheetAnimation = system->textureSheetAnimation;
    textureSheetAnimationFrames = 0;
    textureSheedAnimationFrameSize = {0, 0};
    if (textureSheetAnimation.enabled) {
        // A sheet has at least one tile each way.
        textureSheetAnimation.numTilesX = std::max(1, textureSheetAnimation.numTilesX);
        textureSheetAnimation.numTilesY = std::max(1, textureSheetAnimation.numTilesY);
        // Both counts are at least 1 here; the divisions below and those by tilesX in
        // OnPopulateMesh rely on it. A 4 by 2 sheet gives 8 frames of size (0.25, 0.5).
        textureSheetAnimationFrames = textureSheetAnimation.numTilesX * textureSheetAnimation.numTilesY;
        textureSheedAnimationFrameSize = {1.0f / static_cast<float>(textureSheetAnimation.numTilesX),
                                          1.0f / static_cast<float>(textureSheetAnimation.numTilesY)};
    }
    return true;
}

engine::Texture* UIParticleSystem::mainTexture() const {
    if (particleTexture) return particleTexture.get();
    if (particleSprite) return particleSprite->texture.get();
    return nullptr;
}

void UIParticleSystem::Update() {
    engine::ParticleSystem* system = currentParticleSystem.Get();
    if (system && system->main.playOnAwake)
        system->Simulate(engine::Time::unscaledDeltaTime(), false, false, false);
    SetVerticesDirty();
}

void UIParticleSystem::OnPopulateMesh(engine::UiMesh& mesh) {
    // Cleared first, so that each early return below leaves an empty mesh instead of old quads.
    mesh.Clear();
    if (!gameObject()->activeInHierarchy()) return;
    engine::ParticleSystem* system = currentParticleSystem.Get();
    if (!system || particles.empty()) return;
    int n = system->GetParticles(particles.data(), static_cast<int>(particles.size()));
    if (n < 1) return;

    const bool local = system->main.simulationSpace == engine::ParticleSystemSimulationSpace::Local;
    const bool shapeScaling = system->main.scalingMode == engine::ParticleSystemScalingMode::Shape;
    engine::Canvas* c = canvas();
    const float scaleFactor = c ? c->scaleFactor() : 1.0f;
    const auto& sheet = textureSheetAnimation;
    const int tilesX = sheet.numTilesX;

    for (int i = 0; i < n; ++i) {
        const engine::ParticleSystem::Particle& particle = particles[static_cast<size_t>(i)];
        engine::Vector3 p3 =
            local ? particle.position : transform()->InverseTransformPoint(particle.position);
        engine::Vector2 p{p3.x, p3.y};
        // The sign is flipped, so a rotation of 90 turns the quad clockwise: right becomes (0, -h)
        // and up becomes (h, 0).
        float r = -particle.rotation * 0.017453292f;
        float r90 = r + 1.5707964f;
        engine::Color32 color = engine::Color32::From(particle.GetCurrentColor(*system));
        float h = particle.GetCurrentSize(*system) * 0.5f;
        if (shapeScaling && scaleFactor != 0) p /= scaleFactor;

        float u0 = uv.x, v0 = uv.y, u1 = uv.z, v1 = uv.w;
        if (sheet.enabled) {
            float life =
                particle.startLifetime > 0 ? particle.remainingLifetime / particle.startLifetime : 0.0f;
            // With a start lifetime of 2 and 0.5 remaining, life is 0.25: one cycle gives 0.75,
            // while two cycles give 1.5, wrapped to 0.5.
            float progress = engine::Mathf::Repeat((1 - life) * static_cast<float>(sheet.cycleCount), 1);
            int frame = 0;
            switch (sheet.animation) {
                case engine::ParticleSystemAnimationType::SingleRow:
                    frame = static_cast<int>(std::floor(progress * static_cast<float>(sheet.numTilesX))) +
                            sheet.rowIndex * sheet.numTilesX;
                    break;
                case engine::ParticleSystemAnimationType::WholeSheet:
                    frame = static_cast<int>(
                        std::floor(progress * static_cast<float>(textureSheetAnimationFrames)));
                    break;
                default:
                    frame = 0;
                    break;
            }
            // Wraps frames past the end of the sheet: on a 4 by 2 sheet, rowIndex 2 yields frames
            // 8 to 11, which become 0 to 3.
            if (textureSheetAnimationFrames != 0) frame %= textureSheetAnimationFrames;
            // Frame 6 of a 4 by 2 sheet is column 2, row 1, so its tile starts at (0.5, 0.5). Row
            // 0 starts at v 0.
            u0 = textureSheedAnimationFrameSize.x * static_cast<float>(frame % tilesX);
            v0 = textureSheedAnimationFrameSize.y *
                 std::floor(static_cast<float>(frame) / static_cast<float>(tilesX));
            u1 = u0 + textureSheedAnimationFrameSize.x;
            v1 = v0 + textureSheedAnimationFrameSize.y;
        }

        for (auto& v : quad)
            v = engine::UIVertex{};
        for (auto& v : quad)
            v.color = color;
        // The corners run lower left, upper left, upper right, lower right. Both position branches
        // below must keep this order, or the picture would be twisted.
        quad[0].uv0 = {u0, v0};
        quad[1].uv0 = {u0, v1};
        quad[2].uv0 = {u1, v1};
        quad[3].uv0 = {u1, v0};

        // Without rotation the corners equal those of the other branch, so the sine and cosine
        // calls are skipped.
        if (r == 0) {
            engine::Vector2 c1 = p - engine::Vector2(h, h);
            engine::Vector2 c2 = p + engine::Vector2(h, h);
            quad[0].position = {c1.x, c1.y, 0};
            quad[1].position = {c1.x, c2.y, 0};
            quad[2].position = {c2.x, c2.y, 0};
            quad[3].position = {c2.x, c1.y, 0};
        } else {
            engine::Vector2 right = engine::Vector2(std::cos(r), std::sin(r)) * h;
            engine::Vector2 up = engine::Vector2(std::cos(r90), std::sin(r90)) * h;
            engine::Vector2 a = p - right - up, b = p - right + up, cc = p + right + up, d = p + right - up;
            quad[0].position = {a.x, a.y, 0};
            quad[1].position = {b.x, b.y, 0};
            quad[2].position = {cc.x, cc.y, 0};
            quad[3].position = {d.x, d.y, 0};
        }
        mesh.AddQuad(quad);
    }
}

}  // namespace Tavrik
