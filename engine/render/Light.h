#pragma once
// The scene's directional light and the global look: ambient light and distance fog.

#include "engine/core/Object.h"
#include "engine/math/Math.h"

namespace engine {

enum class LightType { Directional };

// Shines along its transform's +z. The first enabled directional light lights the scene;
// without one the scene gets ambient light only.
class Light : public Component {
public:
    LightType type = LightType::Directional;
    Color color = Color::White();
    float intensity = 1.0f;
    PEL_FIELDS_DERIVED(Component, color, intensity)
    static Light* FindMain();
    void OnEnable() override;
    void OnDisable() override;
};

enum class FogMode { Linear, Exponential, ExponentialSquared };

// Scene-wide settings read by the lit shader.
struct RenderSettings {
    static Color ambientLight;      // default (0.4, 0.4, 0.45)
    static bool fog;                // default on
    static FogMode fogMode;         // default Linear
    static Color fogColor;          // default (0.75, 0.82, 0.9)
    static float fogStartDistance;  // default 40
    static float fogEndDistance;    // default 250
    static float fogDensity;        // exponential modes; default 0.01
    static void Reset();
};

}  // namespace engine
