#include "toolkit/DebugEx.h"

#include <vector>

#include "engine/core/Object.h"
#include "engine/core/Ref.h"
#include "engine/core/Time.h"
#include "engine/render/LineRenderer.h"

namespace Tavrik {

using engine::Color;
using engine::Quaternion;
using engine::Vector3;

// ---------------------------------------------------------------------------------------------
// Dumps

std::string DebugEx::Bracket(std::string text) {
    // An empty string does not match and gives "[]"; a NUL among other characters is kept as it
    // is.
    if (text.size() == 1 && text[0] == '\0') return "[null]";
    return "[" + text + "]";
}

// Gives the shortest digits that read back as the same number, whatever the locale. The type
// matters: 0.1f widened to double would print as 0.10000000149011612, but narrowed back to float
// it prints as 0.1.
std::string DebugEx::FloatText(double value, bool isFloat) {
    char buf[64];
    auto result = isFloat ? std::to_chars(buf, buf + sizeof(buf), static_cast<float>(value))
                          : std::to_chars(buf, buf + sizeof(buf), value);
    if (result.ec != std::errc()) return "0";
    // to_chars writes no terminating NUL, so the end pointer sets the length.
    return std::string(buf, result.ptr);
}

// Each element leaves a blank behind it, so "{[1] [2] " becomes "{[1] [2]}". The length test
// protects the brace of an empty list, which gives "{}".
std::string DebugEx::CloseList(std::string text) {
    if (text.size() > 3) text.pop_back();
    text += '}';
    return text;
}

// The length is tested after the brace is added: 100 characters stay as they are, 101 get the line
// break. Nested objects pass through here too, so a break can also appear inside an outer dump.
std::string DebugEx::CloseMembers(std::string text) {
    if (!text.empty() && text.back() == ' ') text.pop_back();
    text += '}';
    if (text.size() > 100) text.insert(text.begin(), '\n');
    return text;
}

// Only objects test levels; arrays pass on a lower number but are still walked in full. With
// levels 1, {"a":{"b":1}} gives "{a{}}", because the inner object is reached with levels 0.
std::string DebugEx::GetStringDebug(const engine::Json& value, int memberTypes, int levels) {
    switch (value.type()) {
        case engine::Json::value_t::null:
            return "[null]";
        case engine::Json::value_t::boolean:
            return Bracket(value.get<bool>() ? "true" : "false");
        case engine::Json::value_t::number_integer:
            return Bracket(std::to_string(value.get<int64_t>()));
        case engine::Json::value_t::number_unsigned:
            // Kept apart from the signed case so that values above the int64_t maximum print
            // correctly.
            return Bracket(std::to_string(value.get<uint64_t>()));
        case engine::Json::value_t::number_float:
            return Bracket(FloatText(value.get<double>(), false));
        case engine::Json::value_t::string:
            return Bracket(value.get<std::string>());
        case engine::Json::value_t::array: {
            std::string text = "{";
            for (const auto& element : value) {
                text += GetStringDebug(element, memberTypes, levels - 1);
                text += ' ';
            }
            return CloseList(std::move(text));
        }
        case engine::Json::value_t::object: {
            if (levels <= 0) return "{}";
            std::string text = "{";
            // The default mask 6 includes Field (2); a mask of Property (4) alone leaves the
            // object as "{}".
            if (memberTypes & Field) {
                for (auto it = value.begin(); it != value.end(); ++it) {
                    text += it.key();
                    text += GetStringDebug(it.value(), memberTypes, levels - 1);
                    text += ' ';
                }
            }
            return CloseMembers(std::move(text));
        }
        default:
            return "";
    }
}

// ---------------------------------------------------------------------------------------------
// Boxes

DebugEx::Box::Box(Vector3 origin_, Vector3 halfExtents) : origin(origin_) {
    // The front face lies at negative z. Only its corners are stored, since the back ones are
    // their negated opposites: for half extents (1, 2, 3) the front bottom right is (1, -2, -3),
    // so the back top left is (-1, 2, 3).
    const float hx = halfExtents.x, hy = halfExtents.y, hz = halfExtents.z;
    localFrontTopLeft = Vector3(-hx, hy, -hz);
    localFrontTopRight = Vector3(hx, hy, -hz);
    localFrontBottomLeft = Vector3(-hx, -hy, -hz);
    localFrontBottomRight = Vector3(hx, -hy, -hz);
}

DebugEx::Box::Box(Vector3 origin_, Vector3 halfExtents, Quaternion orientation) : Box(origin_, halfExtents) {
    Rotate(orientation);
}

// Turning about zero keeps opposite corners negations of each other, so the derived back face
// turns along. The origin is untouched, and repeated calls add up.
DebugEx::Box& DebugEx::Box::Rotate(Quaternion orientation) {
    localFrontTopLeft = RotatePointAroundPivot(localFrontTopLeft, Vector3(0), orientation);
    localFrontTopRight = RotatePointAroundPivot(localFrontTopRight, Vector3(0), orientation);
    localFrontBottomLeft = RotatePointAroundPivot(localFrontBottomLeft, Vector3(0), orientation);
    localFrontBottomRight = RotatePointAroundPivot(localFrontBottomRight, Vector3(0), orientation);
    return *this;
}

// The length of direction does not matter: from zero along (0, 0, 5) with distance 2 the centre is
// (0, 0, 2).
Vector3 DebugEx::CastCenterOnCollision(Vector3 origin, Vector3 direction, float hitInfoDistance) {
    return origin + engine::Normalized(direction) * hitInfoDistance;
}

Vector3 DebugEx::RotatePointAroundPivot(Vector3 point, Vector3 pivot, Quaternion rotation) {
    return rotation * (point - pivot) + pivot;
}

// ---------------------------------------------------------------------------------------------
// Debug lines: a pool of two-point line renderers under one hidden object. Lines drawn in a
// frame stay visible until the end of that frame's late update pass of the next frame.

namespace {

class DebugLines : public engine::Component {
public:
    // Creates the host when the reference yields nothing, and keeps it across scene loads so the
    // pool survives them.
    static DebugLines* Get() {
        if (auto* lines = instance.Get()) return lines;
        engine::Object* host = engine::Object::Create("DebugLines");
        host->SetHideFlags(engine::HideFlags::HideAndDontSave);
        engine::DontDestroyOnLoad(host);
        DebugLines* lines = host->AddComponent<DebugLines>();
        instance = lines;
        return lines;
    }

    void Add(Vector3 start, Vector3 end, Color color) {
        const int64_t frame = engine::Time::frameCount();
        if (frame != frame_) {
            frame_ = frame;
            used_ = 0;
        }
        engine::LineRenderer* line = nullptr;
        if (used_ < pool_.size()) line = pool_[used_].Get();
        if (!line) {
            engine::Object* child = engine::Object::Create("Line", transform());
            line = child->AddComponent<engine::LineRenderer>();
            line->startWidth = line->endWidth = 0.02f;
            if (used_ < pool_.size()) pool_[used_] = line;
            else pool_.emplace_back(line);
        }
        ++used_;
        line->gameObject()->SetActive(true);
        line->startColor = line->endColor = color;
        line->SetPositionCount(2);
        line->SetPosition(0, start);
        line->SetPosition(1, end);
    }

    void LateUpdate() override {
        // If nothing was drawn this frame, used_ still holds an older frame's count, so zero is
        // used and the whole pool is hidden.
        const size_t keep = frame_ == engine::Time::frameCount() ? used_ : 0;
        for (size_t i = keep; i < pool_.size(); ++i)
            if (auto* line = pool_[i].Get()) line->gameObject()->SetActive(false);
    }

private:
    static inline engine::Ref<DebugLines> instance;
    std::vector<engine::Ref<engine::LineRenderer>> pool_;
    // Frame that used_ belongs to; -1 until the first line is added.
    int64_t frame_ = -1;
    size_t used_ = 0;
};

}  // namespace

std::function<void(Vector3, Vector3, Color)> DebugEx::lineSink;

void DebugEx::DrawLine(Vector3 start, Vector3 end, Color color) {
    // Returning here means that no host object or renderer is created while a sink is set.
    if (lineSink) {
        lineSink(start, end, color);
        return;
    }
    DebugLines::Get()->Add(start, end, color);
}

void DebugEx::DrawBox(Vector3 origin, Vector3 halfExtents, Quaternion orientation, Color color) {
    DrawBox(Box(origin, halfExtents, orientation), color);
}

// Twelve edges, hence twelve pool slots per box.
void DebugEx::DrawBox(const Box& box, Color color) {
    // Front face.
    DrawLine(box.frontTopLeft(), box.frontTopRight(), color);
    DrawLine(box.frontTopRight(), box.frontBottomRight(), color);
    DrawLine(box.frontBottomRight(), box.frontBottomLeft(), color);
    DrawLine(box.frontBottomLeft(), box.frontTopLeft(), color);
    // Back face.
    DrawLine(box.backTopLeft(), box.backTopRight(), color);
    DrawLine(box.backTopRight(), box.backBottomRight(), color);
    DrawLine(box.backBottomRight(), box.backBottomLeft(), color);
    DrawLine(box.backBottomLeft(), box.backTopLeft(), color);
    // Front to back.
    DrawLine(box.frontTopLeft(), box.backTopLeft(), color);
    DrawLine(box.frontTopRight(), box.backTopRight(), color);
    DrawLine(box.frontBottomRight(), box.backBottomRight(), color);
    DrawLine(box.frontBottomLeft(), box.backBottomLeft(), color);
}

void DebugEx::DrawBoxCastBox(Vector3 origin, Vector3 halfExtents, Quaternion orientation, Vector3 direction,
                             float distance, Color color) {
    // Both boxes share extents and orientation, so matching corners are joined by lines parallel
    // to the sweep. Direction is used as given, not turned by orientation. The total is 32 lines:
    // 8 joining ones and 12 per box.
    const Box bottom(origin, halfExtents, orientation);
    const Box top(CastCenterOnCollision(origin, direction, distance), halfExtents, orientation);
    DrawLine(bottom.backBottomLeft(), top.backBottomLeft(), color);
    DrawLine(bottom.backBottomRight(), top.backBottomRight(), color);
    DrawLine(bottom.backTopLeft(), top.backTopLeft(), color);
    DrawLine(bottom.backTopRight(), top.backTopRight(), color);
    DrawLine(bottom.frontTopLeft(), top.frontTopLeft(), color);
    DrawLine(bottom.frontTopRight(), top.frontTopRight(), color);
    DrawLine(bottom.frontBottomLeft(), top.frontBottomLeft(), color);
    DrawLine(bottom.frontBottomRight(), top.frontBottomRight(), color);
    DrawBox(bottom, color);
    DrawBox(top, color);
}

void DebugEx::DrawBoxCastOnHit(Vector3 origin, Vector3 halfExtents, Quaternion orientation, Vector3 direction,
                               float hitInfoDistance, Color color) {
    // Draws just the box at the hit position, without the start box or the sweep.
    DrawBox(CastCenterOnCollision(origin, direction, hitInfoDistance), halfExtents, orientation, color);
}

}  // namespace Tavrik
