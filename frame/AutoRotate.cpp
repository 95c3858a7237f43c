/*
 * Turns an object a little each frame by its rate times the frame time, and reads and writes the
 * choice of axes as JSON.
 */
#include "frame/AutoRotate.h"

#include <string>

#include "engine/core/Time.h"

namespace Tavrik {

PEL_REGISTER_TYPE(AutoRotate, "Tavrik.AutoRotate");

// Scaling by the frame time keeps the speed independent of the frame rate: 90 degrees per second
// at 0.02 seconds turns 1.8 degrees.
void AutoRotate::Update() { transform()->Rotate(rotation * engine::Time::deltaTime(), space == Space::Self); }

}  // namespace Tavrik

void engine::JsonCodec<Tavrik::Space>::Write(Json& j, const Tavrik::Space& v) {
    j = v == Tavrik::Space::World ? "World" : "Self";
}

void engine::JsonCodec<Tavrik::Space>::Read(const Json& j, Tavrik::Space& v, JsonReadContext& c) {
    if (j.is_string()) {
        const auto& s = j.get_ref<const std::string&>();
        if (s == "World") v = Tavrik::Space::World;
        else if (s == "Self") v = Tavrik::Space::Self;
        else c.Fail("unknown value \"" + s + "\" (expected one of World, Self)");
        return;
    }
    // Integers are range-checked before the cast, so 2 fails and leaves v as it was.
    if (j.is_number_integer()) {
        auto i = j.get<int64_t>();
        if (i == 0 || i == 1) v = static_cast<Tavrik::Space>(i);
        else c.Fail("value " + std::to_string(i) + " out of range");
        return;
    }
    c.Fail("expected a name or a number");
}
