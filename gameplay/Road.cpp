#include "gameplay/Road.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/render/Mesh.h"
#include "toolkit/MeshEx.h"

using Tavrik::Spline::Spline;

PEL_REGISTER_TYPE(Road, "Road");
PEL_REGISTER_TYPE(RoadSeeker, "RoadSeeker");

std::vector<engine::Ref<Road>> Road::all_;
float Road::totalLenght_ = 0;
std::vector<float> Road::starts_;
bool Road::startsValid_ = false;
bool Road::startsRising_ = false;
uint32_t Road::startsVersion_ = 0;

namespace {

// What queries answer when there is nothing to ask: the origin, facing +z with +y up.
Road::Point NeutralPoint(float distance) { return {distance, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}}; }

void ReportEmptyRoad(const char* operation) {
    engine::Log::Errorf(
        "Road.{}: the road has no segments; lay the road (enable its segments) before querying it",
        operation);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Registry

float Road::StartOf(int index) {
    const Road* r = all_[index].Get();
    if (!r) return totalLenght_;
    const Spline* s = r->spline.Get();
    return s ? s->StartDistance() : r->registeredStart_;
}

const std::vector<float>& Road::Starts() {
    if (!startsValid_ || startsVersion_ != Spline::StartDistanceVersion()) {
        starts_.clear();
        startsRising_ = true;
        for (int i = 0; i < static_cast<int>(all_.size()); ++i) {
            starts_.push_back(StartOf(i));
            if (i > 0 && !(starts_[i - 1] <= starts_[i])) startsRising_ = false;
        }
        startsVersion_ = Spline::StartDistanceVersion();
        startsValid_ = true;
    }
    return starts_;
}

int Road::GetIndex(float distance) { return IndexAt(distance, -1); }

int Road::IndexAt(float distance, int hint) {
    // The last segment starting at or before `distance`; segment 0 for distances before the
    // road. In a gap left by a deactivated segment that is the segment before the gap; at the
    // start of a later segment it is that segment, which meets its predecessor there.
    const std::vector<float>& starts = Starts();
    if (startsRising_) {
        // A hint that holds is the segment the search below finds.
        const int n = static_cast<int>(starts.size());
        auto start = [&starts](int i) { return starts[size_t(i)]; };
        if (int i = Tavrik::Spline::HintedEntry(n, distance, hint, start); i >= 0) return i;
    }
    const float* base = starts.data();
    for (int length = static_cast<int>(starts.size()); length > 1;) {
        int half = length / 2;
        base = base[half] <= distance ? base + half : base;
        length -= half;
    }
    return starts.empty() ? 0 : static_cast<int>(base - starts.data());
}

Road* Road::Get(float distance) {
    if (all_.empty()) {
        ReportEmptyRoad("Get");
        return nullptr;
    }
    return all_[GetIndex(distance)].Get();
}

Road::Point Road::GetPoint(float distance) {
    if (all_.empty()) {
        ReportEmptyRoad("GetPoint");
        return NeutralPoint(distance);
    }
    return PointOf(GetIndex(distance), distance, nullptr);
}

Road::Point Road::GetPoint(float distance, Cursor& cursor) {
    if (all_.empty()) {
        ReportEmptyRoad("GetPoint");
        return NeutralPoint(distance);
    }
    const int index = IndexAt(distance, cursor.segment);
    // A section hint belongs to the segment it was found in.
    if (index != cursor.segment) cursor.spline = {};
    cursor.segment = index;
    return PointOf(index, distance, &cursor.spline);
}

Road::Point Road::PointOf(int index, float distance, Tavrik::Spline::Spline::Cursor* cursor) {
    const Road* road = all_[index].Get();
    Spline* s = road ? road->spline.Get() : nullptr;
    if (!s) {
        engine::Log::Errorf("Road.GetPoint: segment \"{}\" lost its spline", road ? road->name() : "?");
        return NeutralPoint(distance);
    }
    Point p = cursor ? s->GetPoint(distance, *cursor) : s->GetPoint(distance);
    p.distance = distance;
    return p;
}

float Road::GetWidth(float distance) {
    if (all_.empty()) {
        ReportEmptyRoad("GetWidth");
        return 0;
    }
    const Road* road = all_[GetIndex(distance)].Get();
    return road ? road->width : 0;
}

void Road::Broadcast(float distance, int count, Tavrik::Messages::Kind gameMessage, const std::any& value) {
    if (all_.empty()) {
        ReportEmptyRoad("Broadcast");
        return;
    }
    const int n = static_cast<int>(all_.size());
    const int first = GetIndex(distance);
    if (count < 0) return;
    const int last = count >= n - 1 - first ? n - 1 : first + count;
    // Receivers may enable or disable segments: deliver to the segments chosen now.
    std::vector<engine::Ref<Road>> targets(all_.begin() + first, all_.begin() + last + 1);
    for (const auto& target : targets)
        if (const Road* road = target.Get())
            Tavrik::Messages::Broadcast(road->transform(), gameMessage, value);
}

// ---------------------------------------------------------------------------------------
// Segment lifecycle

Spline* Road::ResolveSpline() {
    if (!spline) {
        Spline* s = GetComponent<Spline>();
        if (!s) s = GetComponentInChildren<Spline>(true);
        spline = s;
    }
    return spline.Get();
}

void Road::Awake() { ResolveSpline(); }

void Road::OnEnable() {
    Spline* s = ResolveSpline();
    if (!s) {
        engine::Log::Errorf(
            "Road: segment \"{}\" has no Spline on it or below it; it is left out of the road", name());
        return;
    }
    // A copy being enabled has not run the spline's own first-frame build yet.
    if (s->Length() < 1) s->Create();
    s->SetStartDistance(totalLenght_);
    registeredStart_ = totalLenght_;
    registeredLength_ = s->Length();
    totalLenght_ += registeredLength_;

    const Road* previous = all_.empty() ? nullptr : all_.back().Get();
    if (Spline* ps = previous ? previous->spline.Get() : nullptr) {
        Point end = ps->GetPoint(ps->StartDistance() + ps->Length());
        // An empty predecessor has no end direction; keep facing the way it faces.
        engine::Quaternion facing = engine::SqrMagnitude(end.forward) > 0
                                        ? engine::Quat::LookRotation(end.forward, end.upward)
                                        : previous->transform()->rotation();
        transform()->SetPositionAndRotation(end.position, facing);
    }
    all_.emplace_back(this);
    startsValid_ = false;
    registered_ = true;
}

void Road::OnDisable() {
    if (!registered_) return;
    registered_ = false;
    std::erase_if(all_, [this](const engine::Ref<Road>& r) { return !r || r.Get() == this; });
    startsValid_ = false;
    totalLenght_ -= registeredLength_;
    if (all_.empty()) totalLenght_ = 0;  // no drift left over for the next road
}

void Road::Start() {
    if (buildSurface) BuildSurface();
}

void Road::BuildSurface() {
    Spline* s = spline.Get();
    if (!s || s->Length() <= 0 || !(width > 0)) return;
    engine::Object* holder = s->gameObject();
    auto* filter = holder->GetComponent<engine::MeshFilter>();
    if (!filter) filter = holder->AddComponent<engine::MeshFilter>();
    if (!holder->GetComponent<engine::MeshRenderer>()) holder->AddComponent<engine::MeshRenderer>();
    // Never rebuild a mesh someone else holds (a built-in shape, another segment's surface).
    if (!surface_ || filter->mesh != surface_) {
        surface_ = std::make_shared<engine::Mesh>("Road");
        filter->mesh = surface_;
    }
    int rows =
        surfaceResolution > 0 ? surfaceResolution : std::max(1, engine::Mathf::CeilToInt(s->Length() / 2));
    Tavrik::MeshEx::CreateRoad(filter, *s, rows, width);
    AttachSurfaceCollider(holder, BuildCollisionSurface(*s, rows));
}

// The collider's copy of the surface: the same rows, but one strip across. Riders then test a
// third as many triangles per step, and the surface they ride is the same plane.
std::shared_ptr<engine::Mesh> Road::BuildCollisionSurface(Spline& s, int rows) {
    if (!collisionSurface_) collisionSurface_ = std::make_shared<engine::Mesh>("Road collision");
    std::vector<engine::Vector3> points;
    std::vector<int> triangles;
    points.reserve(static_cast<size_t>(rows + 1) * 2);
    triangles.reserve(static_cast<size_t>(rows) * 6);
    const float step = s.Length() / static_cast<float>(rows);
    for (int i = 0; i <= rows; ++i) {
        auto p = s.GetLocalPoint(step * static_cast<float>(i));
        engine::Vector3 across = engine::Normalized(glm::cross(p.forward, p.upward)) * (width / 2);
        points.push_back(p.position - across);
        points.push_back(p.position + across);
    }
    for (int i = 0; i < rows; ++i) {
        int a = i * 2, b = a + 2;  // the same winding as the drawn ribbon
        triangles.insert(triangles.end(), {a, a + 1, b, a + 1, b + 1, b});
    }
    engine::Mesh& mesh = *collisionSurface_;
    mesh.Clear();
    mesh.SetVertices(points);
    mesh.SetTriangles(triangles);
    mesh.RecalculateNormals();
    mesh.MarkChanged();
    return collisionSurface_;
}

void Road::AttachSurfaceCollider(engine::Object* holder, const std::shared_ptr<engine::Mesh>& mesh) {
    auto* collider = holder->GetComponent<engine::MeshCollider>();
    if (!collider) collider = holder->AddComponent<engine::MeshCollider>();
    // Set again after every rebuild: the collider reads the triangles when it is built.
    collider->SetSharedMesh(mesh);
}

// ---------------------------------------------------------------------------------------
// RoadSeeker

void RoadSeeker::SetDistance(float d) {
    distance = d;
    point = Road::GetPoint(d);
}

float RoadSeeker::Progress() const {
    float total = Road::TotalLenght();
    return total > 0 ? 1.0f - distance / total : 0.0f;
}
