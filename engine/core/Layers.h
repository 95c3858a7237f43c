#pragma once
// Layer names of scene objects (32 layers). Layer 0 is "Default" and 5 is "UI"; the other
// names come from configuration (the physics layer asset names its layers).

#include <string>
#include <string_view>

namespace engine::Layers {
int NameToLayer(std::string_view name);     // -1 when unknown
const std::string& LayerToName(int layer);  // "" when unnamed
void SetLayerName(int layer, std::string name);
// A function that names the configured layers (the physics layer settings). NameToLayer runs
// it once, the first time it is asked for a name it does not know.
void SetNameSource(void (*source)());
}  // namespace engine::Layers
