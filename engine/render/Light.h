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

enum class SkylineStyle { None, City, Mesas, Hills };

// Scene-wide settings read by the lit shader and the sky.
//
// Ambient light is a blend by the surface's facing: `ambientLight` from above, and
// `ambientGroundLight` from below (while its alpha is 0, the default, `ambientLight` too). Without a Light component the sun below lights the scene
// when its intensity is above 0. Cameras that clear with CameraClearFlags::Skybox draw the
// sky: a gradient from `skyTopColor` down to `skyHorizonColor`, `groundColor` below the
// horizon, the sun's disc and halo, and a distant silhouette of `skylineStyle`.
struct RenderSettings {
    static Color ambientLight;        // default (0.4, 0.4, 0.45)
    static Color ambientGroundLight;  // default clear: the same as ambientLight
    static bool fog;                  // default on
    static FogMode fogMode;           // default Linear
    static Color fogColor;            // default (0.75, 0.82, 0.9)
    static float fogStartDistance;    // default 40
    static float fogEndDistance;      // default 250
    static float fogDensity;          // exponential modes; default 0.01
    static Color skyTopColor;         // default (0.28, 0.50, 0.85)
    static Color skyHorizonColor;     // default the fog colour's default
    static Color groundColor;         // default (0.45, 0.45, 0.42)
    static Vector3 sunDirection;  // the way sunlight travels; default (-0.4, -0.6, 0.7), normalised on use
    static Vector3 sunInSky;      // towards the sun's disc in the sky; default (-0.45, 0.22, 0.87)
    static Color sunColor;        // default (1, 0.96, 0.86)
    static float sunIntensity;    // lights the scene without a Light; default 0
    static SkylineStyle skylineStyle;  // default None
    static Color skylineColor;         // default (0.5, 0.55, 0.62)
    static void Reset();
};

// Whole-screen effects drawn over the cameras' pictures and under the UI.
struct ScreenEffects {
    static float speedLines;  // 0 none … 1 full: white streaks from the screen's edges
    static Color flash;       // a colour laid over the screen with its alpha (clear: none)
    static void Reset();
};

// A world's look, set on enable: sky, ground, sun, fog (in the sky's horizon colour) and the
// ambient light from sky and ground. One per theme, on the level's content.
class Environment : public Component {
public:
    Color skyTop{0.28f, 0.50f, 0.85f, 1};
    Color skyHorizon{0.75f, 0.82f, 0.9f, 1};
    Color ground{0.45f, 0.45f, 0.42f, 1};
    Color sunColor{1, 0.96f, 0.86f, 1};
    float sunIntensity = 0.8f;
    Vector3 sunDirection{-0.4f, -0.6f, 0.7f};
    // Where the disc shows: free of the light's direction, so the sun can sit in view while
    // it lights the riders' backs the camera sees.
    Vector3 sunInSky{-0.45f, 0.22f, 0.87f};
    Color ambientSky{0.55f, 0.6f, 0.7f, 1};
    Color ambientGround{0.35f, 0.33f, 0.3f, 1};
    float fogStart = 40;
    float fogEnd = 250;
    SkylineStyle skyline = SkylineStyle::None;
    Color skylineColor{0.5f, 0.55f, 0.62f, 1};
    PEL_FIELDS_DERIVED(Component, skyTop, skyHorizon, ground, sunColor, sunIntensity, sunDirection, sunInSky,
                       ambientSky, ambientGround, fogStart, fogEnd, skyline, skylineColor)
    // Writes the look into RenderSettings.
    void Apply() const;
    void OnEnable() override;
};

}  // namespace engine
