/*
 * Holds the scene's lighting and look as global state, and the components that feed it. Lights
 * join a shared list while enabled, and the main light is searched for there on request. An
 * Environment copies its fields over the global settings when enabled, so the last one applied
 * wins, and disabling it restores nothing.
 */
#include "engine/render/Light.h"

#include "engine/render/RenderLists.h"

namespace engine {

PEL_REGISTER_TYPE(Light, "Light");

void Light::OnEnable() { RenderList<Light>::Add(this); }
void Light::OnDisable() { RenderList<Light>::Remove(this); }

// Takes the first directional light in list order, without regard to intensity, so one at
// intensity 0 still counts. Returns null when there is none.
Light* Light::FindMain() {
    for (Light* l : RenderList<Light>::All())
        if (l->type == LightType::Directional) return l;
    return nullptr;
}

PEL_REGISTER_TYPE(Environment, "Environment");

Color RenderSettings::ambientLight{0.4f, 0.4f, 0.45f, 1};
Color RenderSettings::ambientGroundLight = Color::Clear();
Color RenderSettings::skyTopColor{0.28f, 0.50f, 0.85f, 1};
Color RenderSettings::skyHorizonColor{0.75f, 0.82f, 0.9f, 1};
Color RenderSettings::groundColor{0.45f, 0.45f, 0.42f, 1};
Vector3 RenderSettings::sunDirection{-0.4f, -0.6f, 0.7f};
Vector3 RenderSettings::sunInSky{-0.45f, 0.22f, 0.87f};
Color RenderSettings::sunColor{1, 0.96f, 0.86f, 1};
float RenderSettings::sunIntensity = 0;
SkylineStyle RenderSettings::skylineStyle = SkylineStyle::None;
Color RenderSettings::skylineColor{0.5f, 0.55f, 0.62f, 1};
bool RenderSettings::fog = true;
FogMode RenderSettings::fogMode = FogMode::Linear;
Color RenderSettings::fogColor{0.75f, 0.82f, 0.9f, 1};
float RenderSettings::fogStartDistance = 40;
float RenderSettings::fogEndDistance = 250;
float RenderSettings::fogDensity = 0.01f;

// Repeats the initial values above by hand, so a changed default must be changed in both places.
void RenderSettings::Reset() {
    ambientLight = {0.4f, 0.4f, 0.45f, 1};
    fog = true;
    fogMode = FogMode::Linear;
    fogColor = {0.75f, 0.82f, 0.9f, 1};
    fogStartDistance = 40;
    fogEndDistance = 250;
    fogDensity = 0.01f;
    ambientGroundLight = Color::Clear();
    skyTopColor = {0.28f, 0.50f, 0.85f, 1};
    // Reads fogColor, so it must come after that has been reset.
    skyHorizonColor = fogColor;
    groundColor = {0.45f, 0.45f, 0.42f, 1};
    sunDirection = {-0.4f, -0.6f, 0.7f};
    sunInSky = {-0.45f, 0.22f, 0.87f};
    sunColor = {1, 0.96f, 0.86f, 1};
    sunIntensity = 0;
    skylineStyle = SkylineStyle::None;
    skylineColor = {0.5f, 0.55f, 0.62f, 1};
}

float ScreenEffects::speedLines = 0;
Color ScreenEffects::flash = Color::Clear();

void ScreenEffects::Reset() {
    speedLines = 0;
    flash = Color::Clear();
}

void Environment::Apply() const {
    RenderSettings::skyTopColor = skyTop;
    RenderSettings::skyHorizonColor = skyHorizon;
    RenderSettings::groundColor = ground;
    RenderSettings::sunColor = sunColor;
    RenderSettings::sunIntensity = sunIntensity;
    RenderSettings::sunDirection = sunDirection;
    RenderSettings::sunInSky = sunInSky;
    RenderSettings::ambientLight = ambientSky;
    RenderSettings::ambientGroundLight = ambientGround;
    // Fog is forced on and linear, which works from the start and end distances; fogDensity keeps
    // its earlier value.
    RenderSettings::fog = true;
    RenderSettings::fogMode = FogMode::Linear;
    // Sharing the horizon's colour lets distant geometry fade into the sky.
    RenderSettings::fogColor = skyHorizon;
    RenderSettings::fogStartDistance = fogStart;
    RenderSettings::fogEndDistance = fogEnd;
    RenderSettings::skylineStyle = skyline;
    RenderSettings::skylineColor = skylineColor;
}

// Fields edited after this reach the settings at the next Apply.
void Environment::OnEnable() { Apply(); }

}  // namespace engine
