#pragma once
// Merges the meshes drawn under one object into one mesh, so a model made of many parts that
// move together costs one draw call. Each part's vertices are baked into the object's space
// with the part's colour as vertex colour; the parts' renderers are switched off and the
// object gets a child "Combined" drawing the result with one lit white material. The parts'
// places and colours are taken at the call; the merged vertices are made when the mesh is first
// drawn or read (Mesh::Prepare).

#include <memory>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

class Mesh;
class MeshRenderer;

// Merges the enabled MeshRenderers (with their MeshFilters) of `root` and its descendants,
// not descending into the subtrees in `keep` (they go on moving or switching on their own).
// Returns the new renderer, or null when fewer than two parts were found (nothing changes).
MeshRenderer* CombineMeshes(Transform* root, const std::vector<Transform*>& keep = {});

}  // namespace engine
