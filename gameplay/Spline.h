#pragma once
// A road segment's centre line: a chain of cubic Bezier sections laid through control points
// (child objects with a SplinePoint), pre-sampled once so that every later query is two
// binary searches and one interpolation.
//
// Spaces: sections hold their samples in the local space of the object carrying the Spline
// (the control points are that object's direct children). GetLocalPoint answers there;
// GetPoint answers in world space and counts distance along the whole road (StartDistance
// included).

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/math/Math.h"

namespace Tavrik::Spline {

// For sorted starts (never decreasing; start(i) gives entry i of n): exactly one entry has
// start(i) <= x < start(i + 1), the first and last open on their outer side, and it is the last
// entry starting at or before x. Returns `hint` or the entry after it when that one is it, else
// -1 (search then). A query a little further along than the last one mostly lands there.
template <class StartOf>
int HintedEntry(int n, float x, int hint, StartOf start) {
    auto holds = [&](int i) {
        return i >= 0 && i < n && (i == 0 || start(i) <= x) && (i == n - 1 || start(i + 1) > x);
    };
    if (holds(hint)) return hint;
    if (holds(hint + 1)) return hint + 1;
    return -1;
}

// A control point: its object's local position, forward and up axes (in the parent's space)
// give the point, the tangent direction and the up vector of the curve there.
class SplinePoint : public engine::Component {
public:
    // When set, the tangent length here follows the distance to the neighbouring point.
    bool autoPower = true;
    // Tangent length (local units) used when autoPower is off.
    float power = 1.0f;

    PEL_FIELDS_DERIVED(engine::Component, autoPower, power)
};

// The curve between two neighbouring control points, sampled at construction.
class Section {
public:
    // One sample of the curve.
    struct Point {
        float distance = 0;  // along the spline (or the road) from its start
        engine::Vector3 position{0, 0, 0};
        engine::Vector3 forward{0, 0, 0};  // unit direction of travel
        engine::Vector3 upward{0, 0, 0};
        // "<distance>|<position>", e.g. "12.5|(1.00, 0.00, 3.00)".
        std::string ToString() const;
        PEL_FIELDS(distance, position, forward, upward)
    };

    // Samples `parts` + 1 points of the curve from `start` to `end` beginning at distance
    // `startDistance`. parts < 0 gives no samples, parts == 0 a single one (length 0).
    Section(float startDistance, const SplinePoint& start, const SplinePoint& end, int parts, float power);

    std::vector<Point> points;  // increasing distance
    float startDistance = 0;    // distance of the first sample
    float endDistance = 0;      // distance of the last sample

    // Length of the sampled polyline.
    float Length() const { return endDistance - startDistance; }
    // The point at `distance` (same axis as the samples), interpolated between the two samples
    // around it and clamped to the first/last sample outside them. All zero with fewer than
    // two samples. The result's distance is the one asked for.
    Point GetLocalPoint(float distance) const;
    // The same, trying the interval `hint` (and the one after it) first; `hint` is left at the
    // interval used. Any hint gives the same point.
    Point GetLocalPoint(float distance, int& hint) const;
    // "SS.SS    EE.EE    NN": start, end and sample count.
    std::string ToString() const;

private:
    // The interval (first sample) holding `distance`, `hint` tried first (-1: none).
    int Interval(float distance, int hint) const;
    Point Interpolate(int k, float distance) const;

    // The sample distances in one compact array for the lookup's search (as built; the search
    // falls back to `points` if they were changed since).
    std::vector<float> distances_;
};

class Spline : public engine::Component {
public:
    // Derive the sample count and tangent power of every section from its geometry.
    bool auto_ = true;
    // Samples per section when auto_ is off.
    int parts = 10;
    // Tangent power per section when auto_ is off.
    float power = 0.5f;
    std::vector<Section> sections;

    Spline();

    template <class V>
    void VisitFields(V& v) {
        engine::Component::VisitFields(v);
        v("auto", auto_);
        v("parts", parts);
        v("power", power);
    }

    // Rebuilds the sections from the active control points of this object and its descendants
    // (hierarchy order). Fewer than two points leave the spline empty (Length 0).
    void Create();
    // Where one caller's last query landed: a rider asks a little further along every step, and
    // its next query starts looking there. Only a guess: any cursor gives the same points.
    struct Cursor {
        int section = -1;
        int sample = -1;
    };

    // `distance` counts from this spline's own start; local space.
    Section::Point GetLocalPoint(float distance);
    Section::Point GetLocalPoint(float distance, Cursor& cursor);
    // `distance` counts from the start of the whole road; world space (position through the
    // full transform, directions through its rotation). The result carries `distance`.
    Section::Point GetPoint(float distance);
    Section::Point GetPoint(float distance, Cursor& cursor);

    // Where this spline starts on the road-wide distance axis (set by the road).
    float StartDistance() const { return startDistance_; }
    void SetStartDistance(float d) {
        startDistance_ = d;
        ++startDistanceVersion_;
    }
    // Bumps whenever any spline's StartDistance is set (for caches of start distances).
    static uint32_t StartDistanceVersion() { return startDistanceVersion_; }
    // Sum of the section lengths, as of the last Create.
    float Length() const { return length_; }

    void Start() override { Create(); }

    // Most samples one section holds, whatever its length or `parts` asks for.
    static constexpr int kMaxSectionSamples = 4096;

private:
    // The section holding `distance`, `hint` tried first (-1: none).
    int SectionAt(float distance, int hint) const;
    // World placement of the local space, refreshed when the transform's version moves on.
    void RefreshPose();
    Section::Point ToWorld(Section::Point p, float distance);
    static bool IsFinite(const engine::Vector3& v);
    void Report(const std::string& problem);

    std::string reported_;  // the last problem logged

    float startDistance_ = 0;
    float length_ = 0;
    inline static uint32_t startDistanceVersion_ = 0;

    // Runtime cache of the transform (not part of the field list).
    bool hasPose_ = false;
    uint32_t poseVersion_ = 0;
    glm::mat3 poseLinear_{1.0f};    // rotation and scale, for positions
    glm::mat3 poseRotation_{1.0f};  // rotation only, for directions
    engine::Vector3 poseTranslation_{0, 0, 0};
};

// Test helper: keeps its own object on the spline at `distance`, facing along it.
class TestSpline : public engine::Component {
public:
    engine::Ref<Spline> spline;
    float distance = 0;

    PEL_FIELDS_DERIVED(engine::Component, spline, distance)

    void Update() override;
};

// Spherical interpolation of two directions (magnitude interpolated linearly), t clamped to
// [0, 1]. Falls back to a normalised linear blend for near-parallel vectors.
engine::Vector3 SlerpDirection(engine::Vector3 a, engine::Vector3 b, float t);

}  // namespace Tavrik::Spline
