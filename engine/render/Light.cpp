/*
 * Keeps enabled lights in a shared render list, where FindMain takes the first directional one or
 * returns null, and defines the ambient and fog settings as statics shared by the whole program.
 */
#include "engine/render/Light.h"

#include "engine/render/RenderLists.h"

namespace engine {

PEL_REGISTER_TYPE(Light, "Light");

void Light::OnEnable() {
    RenderList<Light>::Add(this);
}
void Light::OnDisable() {
    RenderList<Light>::Remove(this);
}

Light* Light::FindMain() {
    for (Light* l : RenderList<Light>::All())
        if (l->type == LightType::Directional) return l;
    return nullptr;
}

Color RenderSettings::ambientLight{0.4f, 0.4f, 0.45f, 1};
bool RenderSettings::fog = true;
FogMode RenderSettings::fogMode = FogMode::Linear;
Color RenderSettings::fogColor{0.75f, 0.82f, 0.9f, 1};
float RenderSettings::fogStartDistance = 40;
float RenderSettings::fogEndDistance = 250;
float RenderSettings::fogDensity = 0.01f;

// Repeats the initial values above. Change both together, or the look after a reset will differ
// from the look at startup.
void RenderSettings::Reset() {
    ambientLight = {0.4f, 0.4f, 0.45f, 1};
    fog = true;
    fogMode = FogMode::Linear;
    fogColor = {0.75f, 0.82f, 0.9f, 1};
    fogStartDistance = 40;
    fogEndDistance = 250;
    fogDensity = 0.01f;
}

}  // namespace engine
