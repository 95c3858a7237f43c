/*
 * Edits mesh arrays, derives normals and bounds from them, and generates the built-in shapes. A
 * shape is put together from appended pieces (quads, sphere bands, tubes, discs): their helpers
 * add vertices with normals and uv, then index them through AddTriangle, which picks the winding
 * from an outward direction. Finish computes the bounds once the vertices are in.
 * RecalculateBounds leaves the version alone, so SetVertices and Finish mark the change after it.
 */
#include "engine/graphics/Mesh.h"

#include <algorithm>
#include <cmath>

namespace engine {

void Bounds::Encapsulate(Vector3 p) {
    // The old box stays inside the new one, so a default Bounds grows from the origin: adding (2,
    // 0, 0) gives centre (1, 0, 0) and extents (1, 0, 0).
    Vector3 lo = glm::min(min(), p), hi = glm::max(max(), p);
    center = (lo + hi) * 0.5f;
    extents = (hi - lo) * 0.5f;
}

bool Bounds::Contains(Vector3 p) const {
    Vector3 lo = min(), hi = max();
    return p.x >= lo.x && p.y >= lo.y && p.z >= lo.z && p.x <= hi.x && p.y <= hi.y && p.z <= hi.z;
}

void Mesh::Clear() {
    build_ = nullptr;
    vertices.clear();
    normals.clear();
    uv.clear();
    colors.clear();
    triangles.clear();
    bounds = {};
    MarkChanged();
}

void Mesh::SetBuild(std::function<void(Mesh&)> build) {
    Clear();
    build_ = std::move(build);
}

void Mesh::RunBuild() {
    // Moved out of build_ before the call, so the builder may use Clear() or Prepare() on this
    // mesh without destroying the running function or starting it again.
    std::function<void(Mesh&)> build = std::move(build_);
    build_ = nullptr;
    build(*this);
    MarkChanged();
}

void Mesh::SetVertices(const std::vector<Vector3>& v) {
    vertices = v;
    RecalculateBounds();
    MarkChanged();
}
void Mesh::SetNormals(const std::vector<Vector3>& n) {
    normals = n;
    MarkChanged();
}
void Mesh::SetUVs(const std::vector<Vector2>& u) {
    uv = u;
    MarkChanged();
}
void Mesh::SetColors(const std::vector<Color>& c) {
    colors = c;
    MarkChanged();
}
void Mesh::SetTriangles(const std::vector<int>& t) {
    triangles = t;
    MarkChanged();
}

void Mesh::RecalculateNormals() {
    normals.assign(vertices.size(), Vector3{0, 0, 0});
    const int n = vertexCount();
    for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
        int a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
        if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;
        // Front faces wind clockwise seen from the front in this left-handed space, which is
        // what this cross product points out of.
        Vector3 f = Cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        // The cross product is left unnormalised: its length is twice the triangle's area, which
        // gives larger triangles more weight in the sum.
        normals[a] += f;
        normals[b] += f;
        normals[c] += f;
    }
    for (auto& v : normals)
        v = Normalized(v);
    MarkChanged();
}

void Mesh::RecalculateBounds() {
    // Without vertices there is no first point to start from, so the box falls back to zero size
    // at the origin.
    if (vertices.empty()) {
        bounds = {};
        return;
    }
    Vector3 lo = vertices[0], hi = vertices[0];
    for (const auto& v : vertices) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
    bounds.center = (lo + hi) * 0.5f;
    bounds.extents = (hi - lo) * 0.5f;
}

// ---------------------------------------------------------------------------------------
// Built-in shapes

namespace {

// Appends triangle (a, b, c), wound so that it faces `outward`.
void AddTriangle(Mesh& m, int a, int b, int c, Vector3 outward) {
    // Swapping two corners flips the facing. For (0,0,0), (1,0,0), (0,1,0) the product is (0,0,1);
    // with `outward` (0,0,-1) the dot is -1, so the order becomes a, c, b.
    Vector3 f = Cross(m.vertices[b] - m.vertices[a], m.vertices[c] - m.vertices[a]);
    if (Dot(f, outward) < 0) std::swap(b, c);
    m.triangles.insert(m.triangles.end(), {a, b, c});
}

int AddVertex(Mesh& m, Vector3 p, Vector3 n, Vector2 uv) {
    m.vertices.push_back(p);
    m.normals.push_back(n);
    m.uv.push_back(uv);
    return m.vertexCount() - 1;
}

// A quad with corners p00, p10, p11, p01 (counter-clockwise in uv), facing `n`.
void AddQuad(Mesh& m, Vector3 p00, Vector3 p10, Vector3 p11, Vector3 p01, Vector3 n) {
    int a = AddVertex(m, p00, n, {0, 0});
    int b = AddVertex(m, p10, n, {1, 0});
    int c = AddVertex(m, p11, n, {1, 1});
    int d = AddVertex(m, p01, n, {0, 1});
    AddTriangle(m, a, b, c, n);
    AddTriangle(m, a, c, d, n);
}

std::shared_ptr<Mesh> Finish(std::shared_ptr<Mesh> m) {
    m->RecalculateBounds();
    m->MarkChanged();
    return m;
}

// A band of a sphere around `center` from polar angle phi0 to phi1 (0 at the top pole).
void AddLathe(Mesh& m, int segments, int rings, Vector3 center, float radius, float phi0, float phi1) {
    // Indices start from here because the mesh may already hold other pieces, as in Capsule.
    int base = m.vertexCount();
    for (int r = 0; r <= rings; ++r) {
        float phi = phi0 + (phi1 - phi0) * r / rings;
        float sy = std::cos(phi), sr = std::sin(phi);
        // One vertex more than there are segments: the last sits where the first does but has u =
        // 0 instead of 1, so the texture does not run backwards across the closing segment.
        for (int s = 0; s <= segments; ++s) {
            float theta = 2.0f * Mathf::PI * s / segments;
            Vector3 n{sr * std::cos(theta), sy, sr * std::sin(theta)};
            AddVertex(m, center + n * radius, n, {1.0f - float(s) / segments, 1.0f - float(r) / rings});
        }
    }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // A row holds segments + 1 vertices, so with 24 segments c is a + 25, the same column
            // one row further down.
            int a = base + r * (segments + 1) + s, b = a + 1, c = a + segments + 1, d = c + 1;
            Vector3 out = m.normals[a] + m.normals[b] + m.normals[c] + m.normals[d];
            // Rows at a pole collapse to a point: keep only the triangle that has an area.
            if (Distance(m.vertices[a], m.vertices[b]) > 1e-7f) AddTriangle(m, a, b, c, out);
            if (Distance(m.vertices[c], m.vertices[d]) > 1e-7f) AddTriangle(m, b, d, c, out);
        }
}

void AddTube(Mesh& m, int segments, float radius, float yBottom, float yTop) {
    int base = m.vertexCount();
    for (int k = 0; k < 2; ++k)
        for (int s = 0; s <= segments; ++s) {
            float theta = 2.0f * Mathf::PI * s / segments;
            Vector3 n{std::cos(theta), 0, std::sin(theta)};
            AddVertex(m, Vector3{n.x * radius, k ? yTop : yBottom, n.z * radius}, n,
                      {1.0f - float(s) / segments, float(k)});
        }
    for (int s = 0; s < segments; ++s) {
        // The bottom ring comes first, then the top one, so c and d lie above a and b.
        int a = base + s, b = a + 1, c = a + segments + 1, d = c + 1;
        Vector3 out = m.normals[a] + m.normals[b];
        AddTriangle(m, a, b, c, out);
        AddTriangle(m, b, d, c, out);
    }
}

void AddDisc(Mesh& m, int segments, float radius, float y, Vector3 n) {
    // The disc has its own rim vertices, since their normals point along the axis while the tube's
    // point sideways; sharing them would smooth the edge of a cylinder.
    int center = AddVertex(m, {0, y, 0}, n, {0.5f, 0.5f});
    for (int s = 0; s <= segments; ++s) {
        float theta = 2.0f * Mathf::PI * s / segments;
        AddVertex(m, {std::cos(theta) * radius, y, std::sin(theta) * radius}, n,
                  {0.5f + 0.5f * std::cos(theta), 0.5f + 0.5f * std::sin(theta)});
    }
    // The last triangle ends at center + 1 + segments, the repeated rim vertex, so no index has to
    // wrap around.
    for (int s = 0; s < segments; ++s)
        AddTriangle(m, center, center + 1 + s, center + 2 + s, n);
}

}  // namespace

std::shared_ptr<Mesh> Mesh::Cube() {
    auto m = std::make_shared<Mesh>("Cube");
    const Vector3 axes[3] = {Vec3::right, Vec3::up, Vec3::forward};
    for (int a = 0; a < 3; ++a)
        for (int sign = -1; sign <= 1; sign += 2) {
            Vector3 n = axes[a] * float(sign);
            // The two other axes span the face. For a = 0 and sign = 1, u runs along up and v
            // along forward, with corners at (0.5, ±0.5, ±0.5). Faces share no vertices, which
            // keeps the edges hard: 24 vertices in all.
            Vector3 u = axes[(a + 1) % 3] * 0.5f, v = axes[(a + 2) % 3] * 0.5f, c = n * 0.5f;
            AddQuad(*m, c - u - v, c + u - v, c + u + v, c - u + v, n);
        }
    return Finish(m);
}

std::shared_ptr<Mesh> Mesh::Sphere(int segments, int rings) {
    auto m = std::make_shared<Mesh>("Sphere");
    // With a single ring both rows would be poles and no triangle would have an area, hence at
    // least two.
    AddLathe(*m, std::max(3, segments), std::max(2, rings), {0, 0, 0}, 0.5f, 0, Mathf::PI);
    return Finish(m);
}

std::shared_ptr<Mesh> Mesh::Cylinder(int segments) {
    auto m = std::make_shared<Mesh>("Cylinder");
    segments = std::max(3, segments);
    AddTube(*m, segments, 0.5f, -1.0f, 1.0f);
    AddDisc(*m, segments, 0.5f, 1.0f, Vec3::up);
    AddDisc(*m, segments, 0.5f, -1.0f, Vec3::down);
    return Finish(m);
}

std::shared_ptr<Mesh> Mesh::Capsule(int segments, int rings) {
    auto m = std::make_shared<Mesh>("Capsule");
    segments = std::max(3, segments);
    rings = std::max(1, rings);
    // `rings` counts per half sphere. The caps are centred at y = ±0.5 with radius 0.5, so they
    // meet the tube's ends and reach y = ±1. Normals agree at the joins, so the shading stays
    // smooth although the vertices are doubled.
    AddLathe(*m, segments, rings, {0, 0.5f, 0}, 0.5f, 0, Mathf::PI * 0.5f);
    AddTube(*m, segments, 0.5f, -0.5f, 0.5f);
    AddLathe(*m, segments, rings, {0, -0.5f, 0}, 0.5f, Mathf::PI * 0.5f, Mathf::PI);
    return Finish(m);
}

std::shared_ptr<Mesh> Mesh::Plane(int subdivisions) {
    auto m = std::make_shared<Mesh>("Plane");
    // At least one cell, as n divides the positions below. The default 10 gives 11 × 11 vertices
    // one unit apart and 200 triangles.
    int n = std::max(1, subdivisions);
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x)
            AddVertex(*m, {-5.0f + 10.0f * x / n, 0, -5.0f + 10.0f * z / n}, Vec3::up,
                      {1.0f - float(x) / n, 1.0f - float(z) / n});
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            int a = z * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            AddTriangle(*m, a, b, c, Vec3::up);
            AddTriangle(*m, b, d, c, Vec3::up);
        }
    return Finish(m);
}

std::shared_ptr<Mesh> Mesh::Quad() {
    auto m = std::make_shared<Mesh>("Quad");
    AddQuad(*m, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, Vec3::back);
    return Finish(m);
}

}  // namespace engine
