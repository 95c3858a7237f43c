#pragma once
// Appends simple solids to a Mesh with flat normals and vertex colours, for geometry the game
// generates (roadside props, kerbs, ground strips) and then draws with one material in one
// draw call. Faces are wound so that their outward side is the front.

#include "engine/math/Math.h"
#include "engine/render/Mesh.h"

namespace engine {

class MeshBuilder {
public:
    // Empties `mesh` (capacity kept) and appends to it.
    explicit MeshBuilder(Mesh& mesh);

    // A flat quad with corners in order around it; `outward` picks the front side.
    void Quad(Vector3 p00, Vector3 p10, Vector3 p11, Vector3 p01, Vector3 outward, Color color,
              Vector2 uv00 = {0, 0}, Vector2 uv10 = {0, 0}, Vector2 uv11 = {0, 0}, Vector2 uv01 = {0, 0});
    // A box standing on `base` (the centre of its bottom face), turned by `yaw` degrees about
    // y. With `uvPerUnit` above 0 the side faces get uv in world units × uvPerUnit (a
    // repeating pattern); the top and bottom, and every face when it is 0, sample uv (0, 0).
    void Box(Vector3 base, Vector3 size, float yaw, Color color, float uvPerUnit = 0);
    // A prism with `sides` faces around y standing on `base`, radius `radius` at the bottom and
    // `radius` × `topScale` at the top (0: a cone), with a cap where the top has an area.
    void Prism(Vector3 base, float radius, float height, int sides, Color color, float topScale = 1,
               float yaw = 0);
    // A faceted lump standing on `base`: an octahedron stretched to `size`.
    void Rock(Vector3 base, Vector3 size, float yaw, Color color);

    // Writes bounds and marks the mesh changed for the renderer.
    void Finish();

    Mesh& mesh() { return mesh_; }

private:
    int Vertex(Vector3 p, Vector3 n, Color c, Vector2 uv);
    void Triangle(int a, int b, int c, Vector3 outward);
    Mesh& mesh_;
};

}  // namespace engine
