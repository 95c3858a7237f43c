#pragma once
// Spins its object at a constant rate: `rotation` degrees per second about each axis, in game
// (scaled) time, about the object's own axes or the world's.

#include "engine/core/Json.h"
#include "engine/core/Object.h"

namespace Tavrik {

// The axes a rotation is applied about.
enum class Space {
    World = 0,  // the world's axes
    Self = 1,   // the object's own axes
};

class AutoRotate : public engine::Component {
public:
    Space space = Space::Self;
    engine::Vector3 rotation{0, 0, 0};  // degrees per second about x, y, z

    PEL_FIELDS_DERIVED(Component, space, rotation)

    void Update() override;
};

}  // namespace Tavrik

// "World" or "Self" (or their numbers).
template <>
struct engine::JsonCodec<Tavrik::Space> {
    static void Write(Json& j, const Tavrik::Space& v);
    static void Read(const Json& j, Tavrik::Space& v, JsonReadContext& c);
};
