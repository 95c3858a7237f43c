#pragma once
// Textures the game draws with, generated in memory instead of loaded from image files.
//
// Each has a resource name under "Generated/" ("Generated/Road", "Generated/Grass", ...), so a
// template names one like any image ("texture": "Generated/Road") and UI sprites load them the
// same way. The pictures depend on nothing but their name: the same build makes the same
// pixels. A texture is made on first use and kept for the process; its pixels are painted
// when first needed (uploaded for drawing, or read), so a run that never draws paints none.
//
//   Road       asphalt grain, red/white kerbs at both edges, white edge lines and a dashed
//              centre line; one tile is the road's width across and along (the road ribbon's
//              uv runs 1 → 0 across and distance / width along).
//   Concrete, Sand, Grass   tiling ground.
//   Facade     a light wall with rows of windows (tinted by vertex colour); its texel at (0, 0)
//              is plain wall, for shapes that want no pattern.
//   Chevron    yellow and black chevrons pointing up the texture (a ramp's face).
//   Heart, Lightning, Barrel, Crowbar   pick-up icons on transparent ground, outlined.
//   Blob       a soft round shadow (black, alpha falling off from the centre).
//   Glow       a soft white disc for additive halos.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Texture2D;

namespace ProceduralTextures {

inline constexpr std::string_view kPrefix = "Generated/";

// The texture for a resource path ("Generated/Road") or a bare name ("Road"); null when
// there is no such generated texture.
std::shared_ptr<Texture2D> Get(std::string_view pathOrName);
// A new copy of the texture with pixels of its own (Get keeps one per name); null for an
// unknown name.
std::shared_ptr<Texture2D> Generate(std::string_view pathOrName);
// Every generated texture's bare name.
const std::vector<std::string>& Names();
// True when `path` names a generated texture's resource path.
bool IsGeneratedPath(std::string_view path);

}  // namespace ProceduralTextures
}  // namespace engine
