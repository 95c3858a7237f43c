#include "toolkit/EarClippingPolygonTriangulator.h"

namespace Tavrik::MeshUtilities {

using engine::Vector3;

// pointsCount is declared before points, so it reads the size before rawPoints is moved from; keep
// that order. On failure trianglePoints may still hold the triples clipped so far.
EarClippingPolygonTriangulator::EarClippingPolygonTriangulator(std::vector<Vector3> rawPoints)
    : pointsCount(static_cast<int>(rawPoints.size())), points(std::move(rawPoints)) {
    polyPoints.resize(points.size() + 1);
    if (Triangulate()) {
        std::vector<int> result;
        result.reserve(trianglePoints.size() * 3);
        for (const auto& t : trianglePoints)
            for (int node : t)
                result.push_back(node - 1);
        Triangles = std::move(result);
    }
}

bool EarClippingPolygonTriangulator::IsReflex(int k) const {
    const Vector3& pk = points[k - 1];
    Vector3 a = points[polyPoints[k].PrevP - 1] - pk;
    Vector3 b = points[polyPoints[k].NextP - 1] - pk;
    // For the clockwise square (0,0), (0,1), (1,1), (1,0), node 2 has a = (0,-1) and b = (1,0),
    // giving 1: convex. A straight corner gives 0 and also counts as convex.
    return a.x * b.y - a.y * b.x < 0;
}

bool EarClippingPolygonTriangulator::IsCleanEar(int k) const {
    const Vector3& pk = points[k - 1];
    Vector3 A = points[polyPoints[k].PrevP - 1] - pk;
    Vector3 B = points[polyPoints[k].NextP - 1] - pk;
    float AA = A.x * A.x + A.y * A.y, AB = A.x * B.x + A.y * B.y, BB = B.x * B.x + B.y * B.y;
    float inv = 1.0f / (AA * BB - AB * AB);
    // Points that have turned convex or been clipped since the setup are still tested, because
    // this list is not updated.
    for (int r = polyPoints[0].NextRefL; r != -1; r = polyPoints[r].NextRefL) {
        Vector3 C = points[r - 1] - pk;
        float AC = A.x * C.x + A.y * C.y, BC = B.x * C.x + B.y * C.y;
        float u = (AA * BC - AB * AC) * inv;
        float w = (BB * AC - AB * BC) * inv;
        // C equals u * B + w * A. The strict comparisons keep the ear's own neighbours, which may
        // be in the list, from blocking it.
        if (u > 0 && w > 0 && u + w < 1) return false;
    }
    return true;
}

void EarClippingPolygonTriangulator::RemoveEar(int k) {
    PolyPoint& n = polyPoints[k];
    if (!n.isEar) return;
    // The first ear has PrevEar 0, so removing it moves the head's NextEar as well.
    if (n.PrevEar != -1) polyPoints[n.PrevEar].NextEar = n.NextEar;
    if (n.NextEar != -1) polyPoints[n.NextEar].PrevEar = n.PrevEar;
    n.NextEar = n.PrevEar = -1;
    n.isEar = false;
}

void EarClippingPolygonTriangulator::InsertEarFront(int k) {
    PolyPoint& n = polyPoints[k];
    int first = polyPoints[0].NextEar;
    n.NextEar = first;
    n.PrevEar = 0;
    if (first != -1) polyPoints[first].PrevEar = k;
    polyPoints[0].NextEar = k;
    n.isEar = true;
}

void EarClippingPolygonTriangulator::Reexamine(int k) {
    if (IsReflex(k)) return;
    bool clean = IsCleanEar(k);
    if (clean && !polyPoints[k].isEar) InsertEarFront(k);
    else if (!clean && polyPoints[k].isEar) RemoveEar(k);
}

bool EarClippingPolygonTriangulator::Triangulate() {
    const int n = static_cast<int>(points.size());
    if (n == 0) return false;
    PolyPoint& head = polyPoints[0];
    head = PolyPoint{};
    head.NextP = 1;
    // Ring in input order; ears and reflex points appended in input order.
    for (int k = 1; k <= n; ++k) {
        polyPoints[k].PrevP = k == 1 ? n : k - 1;
        polyPoints[k].NextP = k % n + 1;
    }
    int earTail = 0, reflexTail = 0;
    for (int k = 1; k <= n; ++k) {
        if (IsReflex(k)) {
            polyPoints[reflexTail].NextRefL = k;
            polyPoints[k].PrevRefL = reflexTail;
            reflexTail = k;
        } else {
            polyPoints[earTail].NextEar = k;
            polyPoints[k].PrevEar = earTail;
            polyPoints[k].isEar = true;
            earTail = k;
        }
    }
    for (int k = polyPoints[0].NextEar; k != -1;) {
        // Read before the call, since RemoveEar clears the node's links.
        int next = polyPoints[k].NextEar;
        if (!IsCleanEar(k)) RemoveEar(k);
        k = next;
    }
    // For the four-point square, clipping node 1 yields (4, 1, 2) and the remaining ring yields
    // (4, 2, 3), so Triangles becomes 3, 0, 1, 3, 1, 2.
    while (pointsCount > 3) {
        int e = polyPoints[0].NextEar;
        if (e == -1) return false;  // no ear left: not a clockwise simple outline
        int p = polyPoints[e].PrevP, q = polyPoints[e].NextP;
        trianglePoints.push_back({p, e, q});
        RemoveEar(e);
        polyPoints[p].NextP = q;
        polyPoints[q].PrevP = p;
        // The last triangle is read from this entry, so it must not stay on a clipped node.
        if (polyPoints[0].NextP == e) polyPoints[0].NextP = q;
        --pointsCount;
        Reexamine(p);
        Reexamine(q);
    }
    int h = polyPoints[0].NextP;
    trianglePoints.push_back({polyPoints[h].PrevP, h, polyPoints[h].NextP});
    return true;
}

}  // namespace Tavrik::MeshUtilities
