/*
 * Builds simple solids by appending vertices and triangles to a mesh that the constructor has
 * emptied. Box and the sides of Prism go through Quad, while cones, caps and Rock place triangles
 * directly; all end in Vertex and Triangle. Faces do not share vertices, which keeps each one flat
 * shaded. Any number of shapes can be added, and Finish must follow the last one.
 */
#include "engine/render/MeshBuilder.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// Positive yaw turns +z towards +x: at 90 degrees (0, 0, 1) becomes (1, 0, 0).
Vector3 TurnY(Vector3 v, float yawDegrees) {
    float a = yawDegrees * Mathf::Deg2Rad, c = std::cos(a), s = std::sin(a);
    return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}
}  // namespace

MeshBuilder::MeshBuilder(Mesh& mesh) : mesh_(mesh) { mesh_.Clear(); }

// The four arrays grow together, so the returned index is valid in each of them.
int MeshBuilder::Vertex(Vector3 p, Vector3 n, Color c, Vector2 uv) {
    mesh_.vertices.push_back(p);
    mesh_.normals.push_back(n);
    mesh_.colors.push_back(c);
    mesh_.uv.push_back(uv);
    return mesh_.vertexCount() - 1;
}

void MeshBuilder::Triangle(int a, int b, int c, Vector3 outward) {
    const auto& v = mesh_.vertices;
    Vector3 f = Cross(v[size_t(b)] - v[size_t(a)], v[size_t(c)] - v[size_t(a)]);
    // Reverses the winding when its cross product points away from outward. Corners (0,0,0),
    // (1,0,0), (0,1,0) give +z, so an outward of -z swaps b and c. Callers can therefore pass
    // corners in either direction.
    if (Dot(f, outward) < 0) std::swap(b, c);
    mesh_.triangles.insert(mesh_.triangles.end(), {a, b, c});
}

void MeshBuilder::Quad(Vector3 p00, Vector3 p10, Vector3 p11, Vector3 p01, Vector3 outward, Color color,
                       Vector2 uv00, Vector2 uv10, Vector2 uv11, Vector2 uv01) {
    Vector3 n = Cross(p10 - p00, p01 - p00);
    // Coinciding corners give a zero cross product, which has no direction to normalize, so
    // outward stands in. The fourth corner p11 is not consulted and should lie in the same plane.
    n = SqrMagnitude(n) > 0 ? Normalized(n) : outward;
    if (Dot(n, outward) < 0) n = -n;
    int a = Vertex(p00, n, color, uv00), b = Vertex(p10, n, color, uv10);
    int c = Vertex(p11, n, color, uv11), d = Vertex(p01, n, color, uv01);
    Triangle(a, b, c, n);
    Triangle(a, c, d, n);
}

void MeshBuilder::Box(Vector3 base, Vector3 size, float yaw, Color color, float uvPerUnit) {
    const Vector3 h = size * 0.5f;
    const Vector3 centre = base + Vector3{0, h.y, 0};
    // Takes signs of -1 or 1 per axis and turns the offset before adding the centre, so the box
    // rotates about its own vertical axis.
    auto corner = [&](float x, float y, float z) { return centre + TurnY({x * h.x, y * h.y, z * h.z}, yaw); };
    // Sides: -z, +x, +z, -x.
    const float sx[4] = {-1, 1, 1, -1}, sz[4] = {-1, -1, 1, 1};
    for (int i = 0; i < 4; ++i) {
        int j = (i + 1) % 4;
        Vector3 a = corner(sx[i], -1, sz[i]), b = corner(sx[j], -1, sz[j]);
        Vector3 c = corner(sx[j], 1, sz[j]), d = corner(sx[i], 1, sz[i]);
        // The mean of two neighbouring corners points out of the side between them: for i = 0,
        // (-1, -1) and (1, -1) give (0, 0, -1).
        Vector3 out = TurnY({(sx[i] + sx[j]) * 0.5f, 0, (sz[i] + sz[j]) * 0.5f}, yaw);
        // Texture coordinates follow the real edge length: a side 4 units wide at 0.5 per unit
        // spans 0 to 2.
        float w = Magnitude(b - a) * uvPerUnit, t = size.y * uvPerUnit;
        Quad(a, b, c, d, out, color, {0, 0}, {w, 0}, {w, t}, {0, t});
    }
    Quad(corner(-1, 1, -1), corner(1, 1, -1), corner(1, 1, 1), corner(-1, 1, 1), {0, 1, 0}, color);
}

void MeshBuilder::Prism(Vector3 base, float radius, float height, int sides, Color color, float topScale,
                        float yaw) {
    sides = std::max(3, sides);
    const float top = radius * topScale;
    const Vector3 apex = base + Vector3{0, height, 0};
    for (int i = 0; i < sides; ++i) {
        // With 6 sides, face 1 runs from 60 to 120 degrees plus yaw. The end angle uses the same
        // formula as the next face's start, so neighbouring edges meet without a gap.
        float a0 = (float(i) / float(sides)) * 360.0f + yaw,
              a1 = (float(i + 1) / float(sides)) * 360.0f + yaw;
        Vector3 d0 = TurnY({0, 0, 1}, a0), d1 = TurnY({0, 0, 1}, a1);
        Vector3 out = TurnY({0, 0, 1}, (a0 + a1) * 0.5f);
        Vector3 b0 = base + d0 * radius, b1 = base + d1 * radius;
        if (top <= 0) {
            // The normals passed here are provisional; the slanted one replaces them below.
            int a = Vertex(b0, out, color, {0, 0}), b = Vertex(b1, out, color, {0, 0}),
                c = Vertex(apex, out, color, {0, 0});
            // A cone face leans back: its normal tilts up with the slope.
            Vector3 n = Normalized(Cross(b1 - b0, apex - b0));
            if (Dot(n, out) < 0) n = -n;
            mesh_.normals[size_t(a)] = mesh_.normals[size_t(b)] = mesh_.normals[size_t(c)] = n;
            Triangle(a, b, c, out);
        } else {
            // Here out only selects the front side. Quad works out the normal from the corners, so
            // a tapered side gets its tilt.
            Quad(b0, b1, apex + d1 * top, apex + d0 * top, out, color);
            // Each side adds one wedge of the cap, with separate vertices because the cap's normal
            // points straight up.
            int c = Vertex(apex, {0, 1, 0}, color, {0, 0});
            int p = Vertex(apex + d0 * top, {0, 1, 0}, color, {0, 0});
            int q = Vertex(apex + d1 * top, {0, 1, 0}, color, {0, 0});
            Triangle(c, p, q, {0, 1, 0});
        }
    }
}

void MeshBuilder::Rock(Vector3 base, Vector3 size, float yaw, Color color) {
    const Vector3 h = size * 0.5f;
    // The lowest point lies 0.6 of the half height below the centre, so this lift puts it on base.
    // With size.y = 2 the centre is at 0.6, the bottom at 0 and the top at 1.6.
    const Vector3 centre = base + Vector3{0, h.y * 0.6f, 0};
    Vector3 pts[6] = {{h.x, 0, 0}, {-h.x, 0, 0}, {0, h.y, 0}, {0, -h.y * 0.6f, 0}, {0, 0, h.z}, {0, 0, -h.z}};
    for (auto& p : pts)
        p = centre + TurnY(p, yaw);
    const int faces[8][3] = {{0, 2, 4}, {4, 2, 1}, {1, 2, 5}, {5, 2, 0},
                             {0, 4, 3}, {4, 1, 3}, {1, 5, 3}, {5, 0, 3}};
    for (const auto& f : faces) {
        Vector3 a = pts[f[0]], b = pts[f[1]], c = pts[f[2]];
        // The direction from the centre to the middle of a face points outward because the shape
        // is convex around that centre, so the order of corners in the table need not be
        // consistent.
        Vector3 out = (a + b + c) * (1.0f / 3.0f) - centre;
        Vector3 n = Normalized(Cross(b - a, c - a));
        if (Dot(n, out) < 0) n = -n;
        int i = Vertex(a, n, color, {0, 0}), j = Vertex(b, n, color, {0, 0}), k = Vertex(c, n, color, {0, 0});
        Triangle(i, j, k, out);
    }
}

// Vertex and Triangle write to the arrays without updating bounds or version, so shapes added
// after this call need another one.
void MeshBuilder::Finish() {
    mesh_.RecalculateBounds();
    mesh_.MarkChanged();
}

}  // namespace engine
