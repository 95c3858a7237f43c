#include "gameplay/Spline.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/core/Log.h"
#include "gameplay/Bezier.h"

namespace Tavrik::Spline {

using engine::Vector3;

PEL_REGISTER_TYPE(SplinePoint, "Tavrik.Spline.SplinePoint");
PEL_REGISTER_TYPE(Spline, "Tavrik.Spline.Spline");
PEL_REGISTER_TYPE(TestSpline, "Tavrik.Spline.TestSpline");

namespace {

// Control points of the spline being built; shared by every Create, never shrunk.
std::vector<SplinePoint*>& Scratch() {
    static std::vector<SplinePoint*> points = [] {
        std::vector<SplinePoint*> v;
        v.reserve(16);
        return v;
    }();
    return points;
}

// Whether an object counts as active for collecting control points. Uses the activeSelf chain
// rather than activeInHierarchy: while a copy is being enabled its children's hierarchy flags
// are not yet up to date, and the road builds its spline at exactly that moment.
bool IsActiveChain(const engine::Transform* t) {
    for (; t; t = t->parent())
        if (!t->gameObject()->activeSelf()) return false;
    return true;
}

void CollectPoints(const engine::Transform* t, std::vector<SplinePoint*>& out) {
    t->gameObject()->GetComponents(out);
    for (const engine::Transform* child : t->children())
        if (child->gameObject()->activeSelf()) CollectPoints(child, out);
}

// "00.00": at least two integer digits, two decimals.
std::string TwoByTwo(float v) {
    double r = std::round(static_cast<double>(v) * 100.0) / 100.0;
    bool negative = r < 0;
    return fmt::format("{}{:05.2f}", negative ? "-" : "", std::fabs(r));
}

}  // namespace

Vector3 SlerpDirection(Vector3 a, Vector3 b, float t) {
    t = engine::Mathf::Clamp01(t);
    float la = std::sqrt(glm::dot(a, a));
    float lb = std::sqrt(glm::dot(b, b));
    if (la < 1e-6f || lb < 1e-6f) return a + (b - a) * t;
    Vector3 na = a / la, nb = b / lb;
    float magnitude = la + (lb - la) * t;
    float cosAngle = glm::dot(na, nb);
    if (cosAngle > 0.9995f) {
        Vector3 blend = na + (nb - na) * t;
        return blend * (magnitude / std::sqrt(glm::dot(blend, blend)));
    }
    cosAngle = std::fmax(cosAngle, -1.0f);
    Vector3 ortho = nb - na * cosAngle;
    float orthoLength = std::sqrt(glm::dot(ortho, ortho));
    if (orthoLength < 1e-6f) {
        // Opposite directions: turn about any axis perpendicular to a.
        Vector3 axis = std::fabs(na.x) < 0.9f ? Vector3{1, 0, 0} : Vector3{0, 1, 0};
        ortho = glm::cross(glm::cross(na, axis), na);
        orthoLength = std::sqrt(glm::dot(ortho, ortho));
    }
    ortho /= orthoLength;
    float angle = std::acos(cosAngle) * t;
    return (na * std::cos(angle) + ortho * std::sin(angle)) * magnitude;
}

// ---------------------------------------------------------------------------------------
// Section

std::string Section::Point::ToString() const {
    return fmt::format("{}|{}", distance, engine::ToString(position));
}

Section::Section(float startDistance_, const SplinePoint& start, const SplinePoint& end, int parts,
                 float power)
    : startDistance(startDistance_), endDistance(startDistance_) {
    points.reserve(parts + 1 > 32 ? parts + 1 : 32);
    const engine::Transform* s = start.transform();
    const engine::Transform* e = end.transform();
    Vector3 p0 = s->localPosition(), p3 = e->localPosition();
    Vector3 f0 = s->localRotation() * engine::Vec3::forward, f1 = e->localRotation() * engine::Vec3::forward;
    Vector3 u0 = s->localRotation() * engine::Vec3::up, u1 = e->localRotation() * engine::Vec3::up;
    float autoLength = engine::Magnitude(p3 - p0) * power;
    float startTangent = start.autoPower ? autoLength : start.power;
    float endTangent = end.autoPower ? autoLength : end.power;
    Vector3 startDirection = f0 * startTangent, endDirection = -f1 * endTangent;
    for (int i = 0; i <= parts; ++i) {
        // A single sample (parts == 0) sits at the start rather than at 0/0.
        float t = parts > 0 ? static_cast<float>(i) / static_cast<float>(parts) : 0.0f;
        Point p;
        p.position = Bezier::GetPoint(p0, startDirection, p3, endDirection, t);
        if (i == 0) {
            p.forward = f0;
        } else {
            const Point& previous = points.back();
            endDistance += engine::Distance(previous.position, p.position);
            p.forward = i == parts ? f1 : engine::Normalized(p.position - previous.position);
        }
        p.distance = endDistance;
        p.upward = SlerpDirection(u0, u1, t);
        points.push_back(p);
    }
    distances_.reserve(points.size());
    for (const Point& p : points)
        distances_.push_back(p.distance);
}

namespace {
// SlerpDirection for the unit directions stored in samples. Neighbouring samples rarely differ
// by more than a few degrees; below about 8 degrees a normalised linear blend stays within
// 4e-5 radians of the spherical one. Anything else takes the general path.
inline Vector3 SlerpUnit(Vector3 a, Vector3 b, float t) {
    if (glm::dot(a, b) > 0.99f) {
        Vector3 blend = a + (b - a) * t;
        float lengthSquared = glm::dot(blend, blend);
        if (lengthSquared > 0.98f && lengthSquared < 1.02f) return blend * (1.0f / std::sqrt(lengthSquared));
    }
    return SlerpDirection(a, b, t);
}
}  // namespace

int Section::Interval(float distance, int hint) const {
    // The interval k (0 ... count - 2) holding `distance`: the last sample at or before it,
    // clamped to the first and last intervals. At a sample's own distance either neighbouring
    // interval would do; both give that sample.
    const int count = static_cast<int>(points.size());
    if (distances_.size() == points.size() && endDistance > startDistance) {
        const float* d = distances_.data();
        const int last = count - 2;
        // Sample distances never decrease: a hint that holds is the interval found below.
        if (int k = HintedEntry(last + 1, distance, hint, [d](int i) { return d[i]; }); k >= 0) return k;
        // Samples are spread fairly evenly along the section: start from the proportional
        // guess and step to the interval, which is usually at most a step or two away.
        float guess =
            (distance - startDistance) / (endDistance - startDistance) * static_cast<float>(last + 1);
        guess = guess > 0 ? (guess < static_cast<float>(last) ? guess : static_cast<float>(last)) : 0.0f;
        int k = static_cast<int>(guess);
        while (k < last && d[k + 1] <= distance)
            ++k;
        while (k > 0 && d[k] > distance)
            --k;
        return k;
    }
    const Point* base = points.data();
    for (int length = count - 1; length > 1;) {
        int half = length / 2;
        base = base[half].distance <= distance ? base + half : base;
        length -= half;
    }
    return static_cast<int>(base - points.data());
}

Section::Point Section::Interpolate(int k, float distance) const {
    const Point& a = points[k];
    const Point& b = points[k + 1];
    float span = b.distance - a.distance;
    // Coincident samples have no interval to interpolate over.
    float t = span > 0 ? engine::Mathf::Clamp01((distance - a.distance) / span) : 0.0f;
    Point r;
    r.distance = distance;
    r.position = a.position + (b.position - a.position) * t;
    r.forward = SlerpUnit(a.forward, b.forward, t);
    r.upward = SlerpUnit(a.upward, b.upward, t);
    return r;
}

Section::Point Section::GetLocalPoint(float distance) const {
    if (points.size() < 2) return {};
    return Interpolate(Interval(distance, -1), distance);
}

Section::Point Section::GetLocalPoint(float distance, int& hint) const {
    if (points.size() < 2) return {};
    hint = Interval(distance, hint);
    return Interpolate(hint, distance);
}

std::string Section::ToString() const {
    return fmt::format("{}    {}    {:02d}", TwoByTwo(startDistance), TwoByTwo(endDistance),
                       static_cast<int>(points.size()));
}

// ---------------------------------------------------------------------------------------
// Spline

Spline::Spline() { sections.reserve(32); }

void Spline::Create() {
    length_ = 0;
    sections.clear();
    std::vector<SplinePoint*>& controls = Scratch();
    controls.clear();
    if (IsActiveChain(transform())) CollectPoints(transform(), controls);
    int count = static_cast<int>(controls.size());
    if (count < 2) {
        controls.clear();
        return;
    }
    // Content comes from level files: a point that is not at a finite place (or so far that
    // distances overflow) leaves the spline empty, and sample counts are capped.
    std::string problem;
    for (int i = 0; i < count && problem.empty(); ++i) {
        const engine::Transform* t = controls[i]->transform();
        if (!IsFinite(t->localPosition()) || !IsFinite(t->position()))
            problem = fmt::format("control point \"{}\" is not at a finite position ({})",
                                  t->gameObject()->name(), engine::ToString(t->localPosition()));
        else if (i > 0 &&
                 !(std::isfinite(
                       engine::Distance(controls[i - 1]->transform()->localPosition(), t->localPosition())) &&
                   std::isfinite(engine::Distance(controls[i - 1]->transform()->position(), t->position()))))
            problem = fmt::format("control point \"{}\" is too far from the one before it",
                                  t->gameObject()->name());
    }
    if (!problem.empty()) {
        Report(problem + "; the spline is left empty");
        controls.clear();
        return;
    }
    int capped = 0;
    for (int i = 0; i + 1 < count; ++i) {
        const SplinePoint& a = *controls[i];
        const SplinePoint& b = *controls[i + 1];
        double samples = parts;
        float sectionPower = power;
        if (auto_) {
            float d = engine::Distance(a.transform()->position(), b.transform()->position());
            float c = engine::Dot(a.transform()->forward(), -b.transform()->forward()) * 0.5f + 0.5f;
            samples = d * ((d + 30.0f) / (d + 0.1f) * 0.3f) * (c * 0.75f + 1.0f);
            sectionPower = c * 0.5f + 0.25f;
        }
        if (!(samples <= kMaxSectionSamples)) {
            samples = kMaxSectionSamples;
            ++capped;
        }
        int whole =
            auto_ ? engine::Mathf::RoundToInt(static_cast<float>(samples)) : static_cast<int>(samples);
        sections.emplace_back(length_, a, b, whole - 1, sectionPower);
        length_ += sections.back().Length();
    }
    controls.clear();  // hold no pointers past this call
    if (capped > 0)
        Report(fmt::format("{} section(s) would need more than {} samples; capped at {}", capped,
                           kMaxSectionSamples, kMaxSectionSamples));
}

bool Spline::IsFinite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void Spline::Report(const std::string& problem) {
    // Once per distinct problem: an empty spline is rebuilt by every query.
    if (problem == reported_) return;
    reported_ = problem;
    engine::Log::Errorf("Spline \"{}\": {}", gameObject()->name(), problem);
}

int Spline::SectionAt(float distance, int hint) const {
    // The last section starting at or before `distance` (the first one for distances before
    // the start). Sections are contiguous, so this is the one whose range holds the distance;
    // at a shared boundary either neighbour answers the same point.
    const Section* s = sections.data();
    const int n = static_cast<int>(sections.size());
    // Starts never decrease: a hint that holds is the section found below.
    if (int i = HintedEntry(n, distance, hint, [s](int k) { return s[k].startDistance; }); i >= 0) return i;
    const Section* base = s;
    for (int length = n; length > 1;) {
        int half = length / 2;
        base = base[half].startDistance <= distance ? base + half : base;
        length -= half;
    }
    return static_cast<int>(base - s);
}

Section::Point Spline::GetLocalPoint(float distance) {
    if (sections.empty()) {
        Create();
        if (sections.empty()) return {};
    }
    return sections[SectionAt(distance, -1)].GetLocalPoint(distance);
}

Section::Point Spline::GetLocalPoint(float distance, Cursor& cursor) {
    if (sections.empty()) {
        Create();
        if (sections.empty()) return {};
    }
    const int i = SectionAt(distance, cursor.section);
    // A sample hint belongs to the section it was found in.
    if (i != cursor.section) cursor.sample = -1;
    cursor.section = i;
    return sections[i].GetLocalPoint(distance, cursor.sample);
}

void Spline::RefreshPose() {
    const engine::Transform* t = transform();
    if (hasPose_ && poseVersion_ == t->version()) return;
    engine::Matrix4x4 world = t->localToWorldMatrix();
    poseLinear_ = glm::mat3(world);
    poseTranslation_ = Vector3(world[3]);
    poseRotation_ = glm::mat3_cast(t->rotation());
    poseVersion_ = t->version();
    hasPose_ = true;
}

Section::Point Spline::ToWorld(Section::Point p, float distance) {
    RefreshPose();
    p.distance = distance;
    p.position = poseLinear_ * p.position + poseTranslation_;
    p.forward = poseRotation_ * p.forward;
    p.upward = poseRotation_ * p.upward;
    return p;
}

Section::Point Spline::GetPoint(float distance) {
    return ToWorld(GetLocalPoint(distance - startDistance_), distance);
}

Section::Point Spline::GetPoint(float distance, Cursor& cursor) {
    return ToWorld(GetLocalPoint(distance - startDistance_, cursor), distance);
}

// ---------------------------------------------------------------------------------------
// TestSpline

void TestSpline::Update() {
    Spline* s = spline.Get();
    if (!s) return;
    Section::Point p = s->GetPoint(distance);
    transform()->SetPositionAndRotation(p.position, engine::Quat::LookRotation(p.forward, p.upward));
}

}  // namespace Tavrik::Spline
