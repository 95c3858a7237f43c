#pragma once
// What a road segment shows around its road: ground to either side, raised kerbs along both
// edges and roadside props in the segment's style (buildings of varied heights and colours
// with windows, cacti and rocks, trees and bushes), each kind drawn as one mesh, laid out when
// the segment starts and built when first drawn (a run that never draws builds none). The
// first segment of the road also gets road and ground running on behind the start, and the
// last one ahead of the end, so the road reaches the fog both ways. The picture depends only on `seed`, the style and the segment's shape.
//
// Nothing here collides or takes part in the game; the segment's Road builds the surface
// riders ride on.

#include <memory>
#include <string>

#include "engine/core/Object.h"
#include "engine/math/Math.h"

namespace engine {
class Mesh;
class Material;
}  // namespace engine

class Road;

namespace Pel {

class Scenery : public engine::Component {
public:
    enum class Style { City = 0, Desert = 1, Forest = 2 };

    Style style = Style::City;
    // The ground's texture ("Generated/Grass") and its tint.
    std::string groundTexture = "Generated/Concrete";
    engine::Color groundColor{1, 1, 1, 1};
    // How far the ground reaches from the road's centre line on each side.
    float groundHalfWidth = 90;
    // Distance along the road between props on one side.
    float spacing = 10;
    int seed = 1;
    // Road and ground behind the start (first segment) and ahead of the end (last segment).
    float runOutBehind = 160;
    float runOutAhead = 260;

    PEL_FIELDS_DERIVED(engine::Component, style, groundTexture, groundColor, groundHalfWidth, spacing, seed,
                       runOutBehind, runOutAhead)

    void Start() override;

    // Builds the props of `style` for a straight stretch of `length` along +z with a road of
    // `roadWidth` into `mesh` (for tests and benchmarks; Start builds along the spline).
    static void BuildStraightProps(engine::Mesh& mesh, Style style, float length, float roadWidth, int seed);

private:
    std::shared_ptr<engine::Mesh> ground_, props_, runOut_, runOutGround_, runOutProps_;
};

}  // namespace Pel
