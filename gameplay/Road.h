#pragma once
// The level's road: a chain of road segments, each a Road component with a Spline along its
// centre. An enabled segment appends itself to one ordered registry, takes the next stretch
// [StartDistance, StartDistance + Length] of the road-wide distance axis, and moves so that it
// starts where the previous segment ends, facing the way that one ends. The road then answers
// point queries for any road-wide distance by asking the segment whose stretch holds it.
//
// Queries (GetPoint, GetWidth, Get, Broadcast) need at least one segment; on an empty road
// they log an error and return a neutral value (a point at the origin facing +z, width 0,
// null).

#include <any>
#include <memory>
#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "gameplay/Spline.h"
#include "toolkit/Messages.h"

namespace engine {
class Mesh;
}

class Road : public engine::Component {
public:
    using Point = Tavrik::Spline::Section::Point;

    // Width of the road surface of this segment.
    float width = 0;
    // The segment's centre line; when unset, the Spline on this object or the first one below it.
    engine::Ref<Tavrik::Spline::Spline> spline;
    // Build the visible ribbon (MeshFilter + MeshRenderer on the spline's object) and its
    // MeshCollider when the segment starts.
    bool buildSurface = true;
    // Rows of the ribbon along the segment; 0 picks one row per 2 units of length.
    int surfaceResolution = 0;

    PEL_FIELDS_DERIVED(engine::Component, width, spline, buildSurface, surfaceResolution)

    // The active segments in the order they became active (the order along the road).
    static const std::vector<engine::Ref<Road>>& all() { return all_; }
    // Sum of the spline lengths of the segments in all().
    static float TotalLenght() { return totalLenght_; }

    // World-space point at road-wide `distance`; the result carries `distance`. Below 0: the
    // start of the first segment; beyond the end: the end of the last one.
    static Point GetPoint(float distance);
    // Where one caller's last query landed (segment, section, sample): a rider asks a little
    // further along every step. Only a guess: any cursor gives the same points.
    struct Cursor {
        int segment = -1;
        Tavrik::Spline::Spline::Cursor spline;
    };
    static Point GetPoint(float distance, Cursor& cursor);
    // Width of the segment found for `distance`.
    static float GetWidth(float distance);
    // Sends `gameMessage` with `value` (Messages::Broadcast: the segment object and everything
    // below it) to the segment found for `distance` and the next `count` segments, stopping at
    // the last one.
    static void Broadcast(float distance, int count, Tavrik::Messages::Kind gameMessage,
                          const std::any& value = {});

    // The segment found for `distance` (null on an empty road).
    static Road* Get(float distance);
    // Its index in all(); 0 on an empty road.
    static int GetIndex(float distance);

    // Builds (or rebuilds) the ribbon mesh and collider from the spline and width.
    void BuildSurface();

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;

private:
    static float StartOf(int index);
    // StartDistance of every segment in all(), in order; rebuilt after any change.
    static const std::vector<float>& Starts();
    // GetIndex, trying segment `hint` (and the one after it) first.
    static int IndexAt(float distance, int hint);
    static Point PointOf(int index, float distance, Tavrik::Spline::Spline::Cursor* cursor);
    Tavrik::Spline::Spline* ResolveSpline();
    // Gives `holder` a triangle-mesh collider of the road surface `mesh`.
    std::shared_ptr<engine::Mesh> BuildCollisionSurface(Tavrik::Spline::Spline& s, int rows);
    void AttachSurfaceCollider(engine::Object* holder, const std::shared_ptr<engine::Mesh>& mesh);

    static std::vector<engine::Ref<Road>> all_;
    static float totalLenght_;
    static std::vector<float> starts_;
    static bool startsValid_;
    static bool startsRising_;       // starts_ never decreases (segments laid one after another)
    static uint32_t startsVersion_;  // Spline::StartDistanceVersion() the cache was built at

    bool registered_ = false;
    float registeredStart_ = 0;   // StartDistance given at activation
    float registeredLength_ = 0;  // length added to TotalLenght at activation
    std::shared_ptr<engine::Mesh> surface_;
    std::shared_ptr<engine::Mesh> collisionSurface_;
};

// Caches the road point for a distance set on it.
class RoadSeeker : public engine::Component {
public:
    PEL_FIELDS_DERIVED(engine::Component, distance)  // the cached point is runtime only

    float Distance() const { return distance; }
    // Stores the distance and replaces the cached point by Road::GetPoint(distance).
    void SetDistance(float d);
    engine::Vector3 Position() const { return point.position; }
    engine::Vector3 Forward() const { return point.forward; }
    engine::Vector3 Upward() const { return point.upward; }
    // Fraction of the road still ahead: 1 - distance / TotalLenght; 0 when the road is empty.
    float Progress() const;

private:
    Road::Point point{0, {0, 0, 0}, {0, 0, 1}, {0, 0, 0}};
    float distance = 0;
};
