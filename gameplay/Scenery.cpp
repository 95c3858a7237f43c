/*
 * Lines a road segment with kerbs, ground and roadside props, and carries the road straight on
 * past its two ends. Start copies what it needs from the Road and its Spline into a Layout, then
 * hangs child objects below the spline's object, each with a mesh filled later by a build
 * callback. The builders walk along a distance and ask a FrameAt for the place there, so the same
 * code serves a curved spline, a straight run-out and a bare straight strip. Start needs the
 * road's spline found and its segments laid beforehand.
 */
#include "gameplay/Scenery.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Resources.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshBuilder.h"
#include "gameplay/Road.h"
#include "gameplay/Spline.h"

namespace Pel {

PEL_REGISTER_TYPE(Scenery, "Pel.Scenery");

namespace {

using engine::Color;
using engine::Vector2;
using engine::Vector3;

// A small deterministic generator (the scenery must not draw from the game's random numbers).
struct Dice {
    uint32_t state;
    // The shifts in Next would keep a zero state at zero for good; the added constant gives seed 0
    // a non-zero start. The multiplication spreads neighbouring seeds far apart.
    explicit Dice(uint32_t seed) : state(seed * 2654435761U + 0x9E3779B9U) {}
    float Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The low 24 bits fit a float exactly, so the result is in [0, 1) and never 1: bits
        // 0x800000 give 0.5.
        return float(state & 0xFFFFFF) / float(0x1000000);
    }
    float Range(float a, float b) { return a + (b - a) * Next(); }
    // Needs n of at least 1. The min caps the index at n - 1 should the product ever round up to
    // n.
    int Pick(int n) { return std::min(n - 1, int(Next() * float(n))); }
};

// A frame along the road: where, which way is ahead and which way is left.
struct Frame {
    Vector3 position, forward, left;
};
using FrameAt = std::function<Frame(float distance)>;

// Degrees about the y axis, measured from +z towards +x: forward (0, 0, 1) gives 0 and (1, 0, 0)
// gives 90.
float YawOf(Vector3 forward) { return std::atan2(forward.x, forward.z) * engine::Mathf::Rad2Deg; }

const Color kCityColors[] = {{0.82f, 0.70f, 0.56f, 1}, {0.62f, 0.68f, 0.78f, 1}, {0.86f, 0.84f, 0.78f, 1},
                             {0.70f, 0.42f, 0.36f, 1}, {0.52f, 0.56f, 0.60f, 1}, {0.90f, 0.78f, 0.46f, 1},
                             {0.58f, 0.74f, 0.70f, 1}};
// The mesa code in AddProps picks from this table with a literal 3, while the other picks use
// std::size; change both together.
const Color kRockColors[] = {{0.72f, 0.46f, 0.30f, 1}, {0.62f, 0.40f, 0.28f, 1}, {0.80f, 0.58f, 0.40f, 1}};
const Color kLeafColors[] = {
    {0.18f, 0.42f, 0.16f, 1}, {0.26f, 0.52f, 0.18f, 1}, {0.14f, 0.34f, 0.18f, 1}, {0.36f, 0.56f, 0.20f, 1}};
const Color kTrunk{0.42f, 0.28f, 0.16f, 1};
const Color kCactus{0.28f, 0.56f, 0.26f, 1};

// Picks an index in [0, n) different from `previous` (neighbours never share a look).
int PickOther(Dice& d, int n, int previous) {
    // A previous of -1 matches nothing, so the first pick is free. A repeat moves on one and
    // wraps: with n = 7, drawing 6 after 6 gives 0. With n = 1 there is no other index to move to.
    int i = d.Pick(n);
    return i == previous ? (i + 1) % n : i;
}

void AddProps(engine::MeshBuilder& b, Scenery::Style style, float from, float to, float roadWidth, int seed,
              float spacing, const FrameAt& at) {
    const float edge = roadWidth * 0.5f;
    for (int sideIndex = 0; sideIndex < 2; ++sideIndex) {
        const float sign = sideIndex == 0 ? 1.0f : -1.0f;
        // Each side has its own generator, so the draws made on one side don't shift the other.
        // Within a side every draw shifts all later ones: adding or removing one changes the props
        // from there on.
        Dice d(uint32_t(seed) * 7919U + uint32_t(sideIndex) * 104729U);
        int lastLook = -1, lastKind = -1;
        // The first stop lies up to half a spacing in, and later gaps vary by 30% either way: 7 to
        // 13 units for a spacing of 10. Spacing must be above zero, as it is all that moves s
        // towards `to`.
        for (float s = from + d.Range(0, spacing * 0.5f); s < to; s += spacing * d.Range(0.7f, 1.3f)) {
            Frame f = at(s);
            const float yaw = YawOf(f.forward);
            // The offset counts from the centre line, not the road's edge, so callers add `edge`
            // themselves. The height is that of the centre line at this stop.
            auto place = [&](float offset) { return f.position + f.left * (sign * offset); };
            switch (style) {
                case Scenery::Style::City: {
                    int look = PickOther(d, int(std::size(kCityColors)), lastLook);
                    lastLook = look;
                    float w = d.Range(6, 9), depth = d.Range(6, 10), h = d.Range(5, 26);
                    if (d.Next() < 0.2f) h += 14;  // now and then a tower
                    // Half the depth is added because place positions the middle of the box. With
                    // a road 10 wide, a depth of 8 and a draw of 1, the middle is 5 + 4 + 4 + 1 =
                    // 14 from the centre line.
                    float offset = edge + 4.0f + depth * 0.5f + d.Range(0, 2);
                    b.Box(place(offset), {w, h, depth}, yaw, kCityColors[look], 1.0f / 12.0f);
                    // A flat roof block on the taller ones.
                    if (h > 14)
                        b.Box(place(offset) + Vector3{0, h, 0}, {w * 0.5f, 1.5f, depth * 0.4f}, yaw,
                              {0.4f, 0.4f, 0.42f, 1});
                    // A second, taller row further back.
                    int back = PickOther(d, int(std::size(kCityColors)), look);
                    // This colour avoids the front building's but isn't stored in lastLook, so the
                    // next stop's front building only avoids this stop's front one.
                    b.Box(place(offset + depth * 0.5f + 8 + d.Range(0, 6)),
                          {d.Range(8, 12), d.Range(16, 42), 9}, yaw, kCityColors[back] * 0.9f, 1.0f / 12.0f);
                    // A street lamp at the kerb.
                    if (d.Next() < 0.5f) {
                        // The kerb is 0.6 wide, so at 1.2 from the edge the post stands clear of
                        // it. The head starts at 4.1 on a post 4.2 tall, which leaves no gap
                        // between them.
                        Vector3 p = place(edge + 1.2f);
                        b.Prism(p, 0.09f, 4.2f, 4, {0.25f, 0.26f, 0.28f, 1});
                        b.Box(p + Vector3{0, 4.1f, 0}, {0.4f, 0.2f, 0.4f}, yaw, {1.0f, 0.93f, 0.7f, 1});
                    }
                    break;
                }
                case Scenery::Style::Desert: {
                    int kind = d.Next() < 0.55f ? 0 : 1;
                    // A repeated kind is usually swapped but not always, so short runs still
                    // occur: a cactus follows a cactus with a chance of 0.55 * 0.4 = 0.22. The
                    // second draw happens only on a repeat.
                    if (kind == lastKind && d.Next() < 0.6f) kind = 1 - kind;
                    lastKind = kind;
                    float offset = edge + d.Range(3, 30);
                    if (kind == 0) {
                        float h = d.Range(2.2f, 4.5f), r = d.Range(0.28f, 0.4f);
                        Vector3 p = place(offset);
                        Color c = kCactus * d.Range(0.85f, 1.1f);
                        // Sets the colour opaque again, whatever the brightness factor did to
                        // alpha.
                        c.a = 1;
                        b.Prism(p, r, h, 6, c, 0.8f, yaw);
                        float armY = h * d.Range(0.4f, 0.6f);
                        // This points along the road, not across it, so the arms spread sideways
                        // as seen from the road. With r = 0.3 an arm stands 0.65 from the trunk's
                        // middle.
                        Vector3 across = f.forward * (r + 0.35f);
                        b.Box(p + Vector3{0, armY, 0} - across * 0.5f, {0.3f, 0.3f, r + 0.4f}, yaw, c);
                        b.Prism(p + Vector3{0, armY, 0} - across, r * 0.7f, h * 0.35f, 6, c, 0.8f, yaw);
                        if (d.Next() < 0.6f)
                            b.Prism(p + Vector3{0, armY * 0.8f, 0} + across, r * 0.7f, h * 0.3f, 6, c, 0.8f,
                                    yaw);
                    } else {
                        // Cacti leave lastLook alone, so two rocks in a row differ in colour even
                        // with cacti between them.
                        int look = PickOther(d, int(std::size(kRockColors)), lastLook);
                        lastLook = look;
                        float sz = d.Range(1.0f, 3.5f);
                        b.Rock(place(offset), {sz * d.Range(1, 1.8f), sz, sz * d.Range(1, 1.5f)},
                               d.Range(0, 360), kRockColors[look]);
                    }
                    // Far off, flat-topped mesas.
                    if (d.Next() < 0.25f) {
                        float h = d.Range(8, 20);
                        b.Prism(place(edge + d.Range(45, 70)), d.Range(8, 14), h, 7,
                                kRockColors[d.Pick(3)] * 0.9f, 0.75f, d.Range(0, 360));
                    }
                    break;
                }
                case Scenery::Style::Forest: {
                    for (int k = 0; k < 2; ++k) {
                        // Two plants per stop, the first in a near band and the second in a far
                        // one. Both update the same lastLook and lastKind, so the pair at one stop
                        // differs too.
                        float offset = edge + (k == 0 ? d.Range(3, 12) : d.Range(12, 35));
                        Vector3 p = place(offset);
                        int look = PickOther(d, int(std::size(kLeafColors)), lastLook);
                        lastLook = look;
                        int kind = d.Pick(3);
                        if (kind == lastKind) kind = (kind + 1) % 3;
                        lastKind = kind;
                        float h = d.Range(4, 9);
                        if (kind == 0) {  // pine
                            b.Prism(p, 0.25f, h * 0.3f, 5, kTrunk);
                            // The layers overlap so that no gap shows, and the top one ends at h.
                            // For h = 8 the trunk reaches 2.4, the lower layer runs from 2 to 6.4
                            // and the upper from 4.4 to 8.
                            b.Prism(p + Vector3{0, h * 0.25f, 0}, h * 0.28f, h * 0.55f, 7, kLeafColors[look],
                                    0);
                            b.Prism(p + Vector3{0, h * 0.55f, 0}, h * 0.2f, h * 0.45f, 7,
                                    kLeafColors[look] * 1.1f, 0);
                        } else if (kind == 1) {  // broadleaf
                            b.Prism(p, 0.3f, h * 0.45f, 5, kTrunk);
                            b.Rock(p + Vector3{0, h * 0.35f, 0}, {h * 0.6f, h * 0.65f, h * 0.6f},
                                   d.Range(0, 360), kLeafColors[look]);
                        } else {  // bush
                            float sz = d.Range(1.2f, 2.4f);
                            b.Rock(p, {sz * 1.4f, sz, sz * 1.2f}, d.Range(0, 360), kLeafColors[look] * 0.9f);
                        }
                    }
                    break;
                }
            }
        }
    }
}

// Raised kerbs on both edges: red and white blocks 2 units long.
void AddKerbs(engine::MeshBuilder& b, float from, float to, float roadWidth, const FrameAt& at) {
    const float edge = roadWidth * 0.5f, w = 0.6f, h = 0.14f, step = 2.0f;
    // Blocks sit on multiples of 2 whatever `from` is, so the colours don't depend on where the
    // stretch begins. From -3, i is -2 and s is -4; the clipping below then makes the first block
    // run from -3 to -2.
    int i = int(std::floor(from / step));
    for (float s = float(i) * step; s < to; s += step, ++i) {
        float s0 = std::max(s, from), s1 = std::min(s + step, to);
        Frame a = at(s0), c = at(s1);
        // Comparing with 0 also works for negative i, where -1 % 2 is -1. The block ending at 0 is
        // therefore white and meets the red one that starts there.
        Color col = i % 2 == 0 ? Color{0.82f, 0.14f, 0.12f, 1} : Color{0.94f, 0.94f, 0.92f, 1};
        for (float sign : {1.0f, -1.0f}) {
            Vector3 inA = a.position + a.left * (sign * edge), inC = c.position + c.left * (sign * edge);
            Vector3 outA = a.position + a.left * (sign * (edge + w)),
                    outC = c.position + c.left * (sign * (edge + w));
            Vector3 up{0, h, 0};
            // The corners are passed in the same order for both sides of the road and for inner
            // and outer faces, so the normal argument is what tells which way a face looks.
            b.Quad(inA + up, inC + up, outC + up, outA + up, {0, 1, 0}, col);
            b.Quad(inA, inC, inC + up, inA + up, a.left * -sign, col * 0.85f);
            b.Quad(outA, outC, outC + up, outA + up, a.left * sign, col * 0.8f);
        }
    }
}

// Ground on both sides of the road: level with the road along its edges, then sloping to
// `baseY` (the lower end of the segment) further out, so a hill's ground does not rise over
// the road around it. The uv is in world units, so neighbouring strips that overlap on curves
// show the same texels.
void AddGround(engine::MeshBuilder& b, float from, float to, float halfWidth, float baseY, const FrameAt& at,
               const engine::Matrix4x4& toWorld) {
    // The ground stays level with the centre line out to `near` on each side, so the road's edges
    // must lie within 12 units of it for the ground to meet them.
    const float step = 5.0f, uvPerUnit = 1.0f / 9.0f, near = 12.0f;
    auto uvOf = [&](Vector3 local) {
        // The w of 1 makes the object's position count, which is what lets separately placed
        // segments agree. One uv unit covers 9 world units: x = 27 gives u = 3.
        Vector3 w = Vector3(toWorld * engine::Vector4(local, 1.0f));
        return Vector2{w.x * uvPerUnit, w.z * uvPerUnit};
    };
    // Columns across, left to right: outer, near, centre, near, outer.
    auto row = [&](const Frame& f, Vector3 out[5]) {
        // Sinks the ground slightly below the road surface, so the two don't flicker through each
        // other where they overlap.
        const Vector3 down{0, -0.03f, 0};
        Vector3 base = f.position;
        // The outer columns never rise above baseY but follow the road below it: with baseY = 0, a
        // road at 6 has its outer ground at 0 and a dip at -2 has it at -2.
        base.y = std::min(base.y, baseY);
        out[0] = base + f.left * halfWidth + down;
        out[1] = f.position + f.left * near + down;
        out[2] = f.position + down;
        out[3] = f.position - f.left * near + down;
        out[4] = base - f.left * halfWidth + down;
    };
    // The small margin avoids a sliver strip when rounding leaves s just short of `to`. A length
    // of 12 gives strips 0-5, 5-10 and 10-12, each starting at the points where the last one
    // ended.
    for (float s = from; s < to - 1e-3f; s += step) {
        float s1 = std::min(s + step, to);
        Vector3 a[5], c[5];
        row(at(s), a);
        row(at(s1), c);
        for (int i = 0; i < 4; ++i)
            b.Quad(a[i], c[i], c[i + 1], a[i + 1], {0, 1, 0}, Color::White(), uvOf(a[i]), uvOf(c[i]),
                   uvOf(c[i + 1]), uvOf(a[i + 1]));
    }
}

// Each call makes a new material; it becomes shared only when the caller gives the same pointer to
// several renderers.
std::shared_ptr<engine::Material> SharedMaterial(const std::string& texture) {
    auto m = std::make_shared<engine::Material>();
    m->mainTexture = engine::Resources::LoadOther<engine::Texture2D>(texture);
    return m;
}

engine::Object* Child(engine::Object* parent, const char* name, const std::shared_ptr<engine::Mesh>& mesh,
                      const std::shared_ptr<engine::Material>& material) {
    engine::Object* o = engine::Object::Create(name, parent->transform());
    o->AddComponent<engine::MeshFilter>()->mesh = mesh;
    o->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(material);
    return o;
}

// What a segment's scenery is built from (taken as the segment starts).
struct Layout {
    // Looked up again when a mesh is built, since the spline may be gone by then.
    engine::Ref<Tavrik::Spline::Spline> spline;
    float length = 0, width = 0, groundHalfWidth = 0, spacing = 0;
    Scenery::Style style = Scenery::Style::City;
    int seed = 0;
    // A snapshot used for the ground's uv, so the segment must already be in its final place when
    // it is taken.
    engine::Matrix4x4 toWorld{1.0f};  // the spline's space to the world
};

// The returned function keeps the raw pointer, so it may be used only while the spline lives. The
// build callbacks therefore make a fresh one from the Ref instead of keeping Start's.
FrameAt AlongSpline(Tavrik::Spline::Spline* spline) {
    return [spline](float s) {
        auto p = spline->GetLocalPoint(std::clamp(s, 0.0f, spline->Length()));
        // Forward (0, 0, 1) crossed with up (0, 1, 0) gives (-1, 0, 0), the same left that
        // BuildStraightProps writes out directly.
        Vector3 left = engine::Normalized(engine::Cross(p.forward, p.upward));
        return Frame{p.position, p.forward, left};
    };
}

// A stretch [from, to] of a run-out, straight on from `origin`, with its props' seed.
struct RunOut {
    // Distances are relative to `origin` along its forward, so the stretch behind the road runs
    // from a negative value up to 0.
    float from, to;
    Frame origin;
    int propSeed;
};
// One mesh per part, because the road, ground and props use different materials.
enum class RunOutPart { Road, Ground, Props };

void AddRunOut(engine::MeshBuilder& b, RunOutPart part, const Layout& l, const RunOut& r) {
    const Frame origin = r.origin;
    FrameAt straight = [origin](float s) {
        // Forward is used as it is, so a run-out keeps the slope of the road's end: with a forward
        // y of 0.1 it is 10 units higher after 100.
        return Frame{origin.position + origin.forward * s, origin.forward, origin.left};
    };
    switch (part) {
        case RunOutPart::Road: {
            const float half = l.width * 0.5f, step = 10.0f;
            for (float s = r.from; s < r.to - 1e-3f; s += step) {
                float s1 = std::min(s + step, r.to);
                Frame a = straight(s), c = straight(s1);
                // v counts road widths along the road, as on the segment's ribbon.
                float va = s / l.width, vc = s1 / l.width;
                // u is 1 on the left edge and 0 on the right. Dividing by the width relies on
                // Start having turned away widths of zero or less. With a width of 8, s = 10 gives
                // v = 1.25.
                b.Quad(a.position + a.left * half, c.position + c.left * half, c.position - c.left * half,
                       a.position - a.left * half, {0, 1, 0}, Color::White(), {1, va}, {1, vc}, {0, vc},
                       {0, va});
            }
            break;
        }
        case RunOutPart::Ground:
            // The joint's height serves as baseY: beside a climbing run-out the outer ground stays
            // at that height, and beside a falling one it goes down with the road.
            AddGround(b, r.from, r.to, l.groundHalfWidth, origin.position.y, straight, l.toWorld);
            break;
        case RunOutPart::Props:
            AddKerbs(b, r.from, r.to, l.width, straight);
            AddProps(b, l.style, r.from, r.to, l.width, r.propSeed, l.spacing, straight);
            break;
    }
}

}  // namespace

// Fills the given mesh at once and needs no Road or Spline. The strip runs from the origin along
// +z, and its props may stand right up to both ends, unlike those of a segment.
void Scenery::BuildStraightProps(engine::Mesh& mesh, Style style, float length, float roadWidth, int seed) {
    engine::MeshBuilder b(mesh);
    FrameAt at = [](float s) { return Frame{{0, 0, s}, {0, 0, 1}, {-1, 0, 0}}; };
    AddKerbs(b, 0, length, roadWidth, at);
    AddProps(b, style, 0, length, roadWidth, seed, 10, at);
    b.Finish();
}

void Scenery::Start() {
    Road* road = GetComponent<Road>();
    Tavrik::Spline::Spline* spline = road ? road->spline.Get() : nullptr;
    if (!spline || spline->Length() <= 0 || road->width <= 0) return;
    // What the meshes are made of, as the segment starts; each mesh is built from it when it
    // is first drawn (a run that never draws builds none).
    Layout l;
    l.spline = spline;
    l.length = spline->Length();
    l.width = road->width;
    l.groundHalfWidth = groundHalfWidth;
    l.spacing = spacing;
    l.style = style;
    l.seed = seed;
    // The spline's points are in its own object's space; the scenery hangs below that object.
    engine::Object* holder = spline->gameObject();
    l.toWorld = holder->transform()->localToWorldMatrix();
    // Loaded by the first segment that gets here and then shared by all of them. The ground
    // material is made per segment, because its texture and colour come from this component's
    // fields.
    static const std::shared_ptr<engine::Material> propMaterial = SharedMaterial("Generated/Facade");
    static const std::shared_ptr<engine::Material> roadMaterial = SharedMaterial("Generated/Road");
    auto groundMaterial = SharedMaterial(groundTexture);
    groundMaterial->color = groundColor;

    const FrameAt along = AlongSpline(spline);
    // Both ends are measured in the spline's own space, like the vertices. Ends at heights 6 and 2
    // give 2.
    const float baseY = std::min(along(0).position.y, along(l.length).position.y);
    ground_ = std::make_shared<engine::Mesh>("Scenery ground");
    // The callback copies the layout and doesn't capture `this`, so it doesn't depend on this
    // component when it runs. If the spline is gone it adds nothing to the mesh.
    ground_->SetBuild([l, baseY](engine::Mesh& mesh) {
        if (auto* s = l.spline.Get()) {
            engine::MeshBuilder b(mesh);
            AddGround(b, 0, l.length, l.groundHalfWidth, baseY, AlongSpline(s), l.toWorld);
            b.Finish();
        }
    });
    Child(holder, "Scenery Ground", ground_, groundMaterial);

    props_ = std::make_shared<engine::Mesh>("Scenery props");
    props_->SetBuild([l](engine::Mesh& mesh) {
        if (auto* s = l.spline.Get()) {
            engine::MeshBuilder b(mesh);
            const FrameAt at = AlongSpline(s);
            AddKerbs(b, 0, l.length, l.width, at);
            // Props keep 2 units from each end, so those of neighbouring segments stay over 4
            // apart along the road. A segment of 4 units or less gets kerbs but no props.
            AddProps(b, l.style, 2, l.length - 2, l.width, l.seed, l.spacing, at);
            b.Finish();
        }
    });
    Child(holder, "Scenery Props", props_, propMaterial);

    // Run-outs: straight on from the road's two ends.
    const auto& all = Road::all();
    // Decided once, from the segments active now, so the whole road should be enabled before this
    // runs. A lone segment is both first and last and gets both run-outs.
    const bool first = !all.empty() && all.front().Get() == road;
    const bool last = !all.empty() && all.back().Get() == road;
    if (!first && !last) return;
    std::vector<RunOut> runOuts;
    // The seed offsets keep the run-outs from repeating the segment's own row of props or each
    // other's.
    if (first) runOuts.push_back({-runOutBehind, 0, along(0), seed + 17});
    if (last) runOuts.push_back({0, runOutAhead, along(l.length), seed + 31});
    auto runOutMesh = [&](const char* name, RunOutPart part) {
        auto mesh = std::make_shared<engine::Mesh>(name);
        // The end frames were worked out above, so this needs no spline. It copies runOuts because
        // the local vector is gone by the time the mesh is built.
        mesh->SetBuild([l, runOuts, part](engine::Mesh& m) {
            engine::MeshBuilder b(m);
            for (const RunOut& r : runOuts)
                AddRunOut(b, part, l, r);
            b.Finish();
        });
        return mesh;
    };
    runOut_ = runOutMesh("Road run-out", RunOutPart::Road);
    runOutGround_ = runOutMesh("Ground run-out", RunOutPart::Ground);
    runOutProps_ = runOutMesh("Run-out props", RunOutPart::Props);
    Child(holder, "Road Run-out", runOut_, roadMaterial);
    // Uses the segment's own ground material; with uv taken from world positions, the texture runs
    // on across the joint.
    Child(holder, "Ground Run-out", runOutGround_, groundMaterial);
    Child(holder, "Run-out Props", runOutProps_, propMaterial);
}

}  // namespace Pel
