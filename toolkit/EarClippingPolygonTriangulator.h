#pragma once
// Ear-clipping triangulation of a simple polygon outline (only x and y are used). The outline
// is expected clockwise with x to the right and y up; a counter-clockwise outline has no ears
// and gives no result. Failures (no ear left, an empty outline) leave `Triangles` empty and
// are not logged.

#include <array>
#include <optional>
#include <vector>

#include "engine/math/Math.h"

namespace Tavrik::MeshUtilities {

class EarClippingPolygonTriangulator {
public:
    // A node of the linked lists. -1 means none; entry 0 of polyPoints is the head whose
    // NextP / NextEar / NextRefL are the first remaining point, first ear and first reflex point.
    struct PolyPoint {
        int NextP = -1;
        int PrevP = -1;
        int NextEar = -1;
        int PrevEar = -1;
        int NextRefL = -1;
        int PrevRefL = -1;
        bool isEar = false;
    };

    // Triangulates at once; the result is in Triangles.
    explicit EarClippingPolygonTriangulator(std::vector<engine::Vector3> rawPoints);

    int pointsCount = 0;                             // points still in the ring
    std::vector<engine::Vector3> points;             // the outline
    std::vector<PolyPoint> polyPoints;               // input + 1 nodes; node k is input point k - 1
    std::vector<std::array<int, 3>> trianglePoints;  // (previous, ear, next) node numbers
    // 0-based index triples into `points`; none when triangulation failed.
    std::optional<std::vector<int>> Triangles;

private:
    bool Triangulate();
    bool IsReflex(int k) const;
    bool IsCleanEar(int k) const;
    void RemoveEar(int k);
    void InsertEarFront(int k);
    void Reexamine(int k);
};

}  // namespace Tavrik::MeshUtilities
