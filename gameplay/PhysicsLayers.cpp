/*
 * Resolves physics layer names to numbers and caches each in its accessor's own static.
 */
#include "gameplay/PhysicsLayers.h"

#include "engine/core/Layers.h"

namespace Pel {

namespace {
// The cache is taken by reference so a found number persists in the caller. Layer 0 counts as
// found; a negative value triggers another lookup.
int Lookup(int& cache, const char* name) {
    if (cache < 0) cache = engine::Layers::NameToLayer(name);
    return cache;
}
}  // namespace

int PhysicsLayers::Default() {
    static int layer = -1;
    return Lookup(layer, "Default");
}
int PhysicsLayers::Rider() {
    static int layer = -1;
    return Lookup(layer, "Rider");
}
int PhysicsLayers::Ramp() {
    static int layer = -1;
    return Lookup(layer, "Ramp");
}
int PhysicsLayers::PickUp() {
    static int layer = -1;
    return Lookup(layer, "PickUp");
}
int PhysicsLayers::EnemyTouchArea() {
    static int layer = -1;
    return Lookup(layer, "EnemyTouchArea");
}
int PhysicsLayers::EnemyInreachArea() {
    static int layer = -1;
    return Lookup(layer, "EnemyInreachArea");
}

}  // namespace Pel
