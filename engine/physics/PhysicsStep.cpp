// One physics step (PhysicsWorld::Step): transforms moved by code pushed to Bullet (Sync),
// the Bullet step, the poses of moving bodies written back to their transforms (WriteBack),
// then the trigger pairs and their events (PhysicsTriggers.cpp).
#include <chrono>
#include <cmath>

#include "engine/core/Log.h"
#include "engine/physics/PhysicsWorldImpl.h"

namespace engine {

using namespace physics_internal;

namespace {

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The sync and the write-back visit thousands of colliders, bodies and transforms spread over
// the heap, and would wait on each in turn: the next ones are fetched a few ahead (the fields
// read of a transform or a Bullet body lie a few lines apart).
void Prefetch(const void* object) {
    if (!object) return;
    const char* p = static_cast<const char*>(object);
    for (int line = 0; line < 4; ++line)
        __builtin_prefetch(p + 64 * line);
}

bool SameTransform(const btTransform& a, const btTransform& b) {
    if ((a.getOrigin() - b.getOrigin()).length2() > 1e-10f) return false;
    return std::abs(a.getRotation().dot(b.getRotation())) > 1.0f - 1e-7f;
}

}  // namespace

void PhysicsWorld::EnsureBody(Rigidbody* b) {
    if (b->worldIndex_ < 0) return;
    for (size_t i = 0; i < b->colliders_.size(); ++i) {
        Collider* c = b->colliders_[i];
        if (c->shapeDirty_) BuildCollider(c);
        else if (c->builtLayer_ != LayerOf(c)) Refilter(c);
    }
    SyncBody(b);
}

// The body rebuilt, or placed where code moved it; its colliders' shapes and layers are up to
// date (the sync's first stage, or EnsureBody, saw to them: looking at every collider of every
// moved body again each step would cost a visit to each collider's object).
void PhysicsWorld::SyncBody(Rigidbody* b) {
    if (b->structureDirty_) {
        RebuildBody(b);
    } else if (TransformOf(b)->version() != b->syncedVersion_) {
        BodyState& bs = *b->state_;
        bs.pose = WorldPose(TransformOf(b));
        btTransform t = bs.pose.Bt() * bs.shapeOffset;
        bs.body->setWorldTransform(t);
        if (bs.sensors) bs.sensors->setWorldTransform(bs.pose.Bt());
        if (!b->isKinematic_) {
            bs.body->setInterpolationWorldTransform(t);
            bs.body->activate(true);
        }
        b->syncedVersion_ = TransformOf(b)->version();
    }
}

void PhysicsWorld::SyncColliderPose(Collider* c) {
    Transform* t = TransformOf(c);
    c->syncedVersion_ = t->version();
    c->followBody_ = nullptr;
    Rigidbody* b = c->body_;
    // Re-parenting may move a collider into or out of a body.
    bool owned = b ? t->IsChildOf(TransformOf(b)) : true;
    Rigidbody* nearest = owned && b ? b : NearestBody(c);
    if (nearest != b) {
        Detach(c);
        Attach(c, nearest);
        BuildCollider(c);
        return;
    }
    ColliderState& s = *c->state_;
    if (!s.shape) return;
    if (b && c->isTrigger_) {
        // A trigger of a body: placed from the body's pose and its own pose within the body.
        BodyState& bs = *b->state_;
        Pose rel = RelativePose(t, TransformOf(b));
        // (The product may round differently from the walk that built the shape.)
        Vector3 scale = bs.pose.scale * rel.scale;
        if (glm::any(glm::greaterThan(glm::abs(scale - s.builtScale), 1e-5f * glm::abs(s.builtScale)))) {
            BuildCollider(c);
            return;
        }
        rel.position *= bs.pose.scale;
        if (!s.offsetFromRelative || rel.position != s.relativePosition ||
            rel.rotation != s.relativeRotation) {
            s.offset = rel.Bt() * s.local;
            s.relativePosition = rel.position;
            s.relativeRotation = rel.rotation;
            s.offsetFromRelative = true;
            if (s.inSensors) {
                btCompoundShape* compound = bs.sensorShape.get();
                for (int i = 0; i < compound->getNumChildShapes(); ++i)
                    if (compound->getChildShape(i) == s.shape.get())
                        compound->updateChildTransform(i, s.offset, true);
            }
        }
        if (s.object) {
            s.object->setWorldTransform(bs.pose.Bt() * s.offset);
        } else if (s.inSensors) {
            bs.sensors->setWorldTransform(bs.pose.Bt());
            // A part of the body's sensor object on a child of the body's object: placed with
            // the body from now on, until its own pose within the body or the body's scale
            // changes (a rider's reach and touch zones, whose transforms nothing else reads).
            if (t->parent() == TransformOf(b)) {
                c->followBody_ = b;
                c->followLocalVersion_ = t->localVersion();
                c->followScale_ = bs.pose.scale;
            }
        }
        return;
    }
    if (b && t == TransformOf(b) && !s.object) {
        // Part of the body's shape on the body's own object: it moved with the body.
        if (b->state_->pose.scale != s.builtScale) BuildCollider(c);
        return;
    }
    Pose pose = b && t == TransformOf(b) ? b->state_->pose : WorldPose(t);
    if (pose.scale != s.builtScale) {
        BuildCollider(c);
        return;
    }
    btTransform world = pose.Bt() * s.local;
    if (s.object) {
        s.object->setWorldTransform(world);
        impl_->world.updateSingleAabb(s.object.get());
    } else if (s.inBody && t != TransformOf(b)) {
        // Moved within its body: a new place in the body's shape.
        BodyState& bs = *b->state_;
        btTransform offset = bs.pose.Bt().inverse() * world;
        if (SameTransform(offset, s.offset)) return;
        s.offset = offset;
        s.offsetFromRelative = false;
        if (btCompoundShape* compound = bs.compound.get()) {
            for (int i = 0; i < compound->getNumChildShapes(); ++i)
                if (compound->getChildShape(i) == s.shape.get())
                    compound->updateChildTransform(i, offset, true);
        } else {
            bs.shapeOffset = offset;
            bs.body->setWorldTransform(bs.pose.Bt() * offset);
            bs.body->setInterpolationWorldTransform(bs.body->getWorldTransform());
        }
        bs.body->activate(true);
    }
}

void PhysicsWorld::Sync() {
    // 1. shapes and filters (when some shape was marked or some object's layer changed)
    if (filtersDirty_ || syncedLayerChanges_ != Object::LayerChanges()) {
        filtersDirty_ = false;  // marks made while building count for the next sync
        syncedLayerChanges_ = Object::LayerChanges();
        for (size_t i = 0; i < colliders_.size(); ++i) {
            Collider* c = colliders_[i];
            if (c->shapeDirty_) BuildCollider(c);
            else if (c->builtLayer_ != LayerOf(c)) Refilter(c);
        }
    }
    // 2. bodies: rebuilt, or placed where code moved them
    const size_t bodies = bodies_.size();
    for (size_t i = 0; i < bodies; ++i) {
        if (i + 8 < bodies) __builtin_prefetch(bodies_[i + 8]);
        if (i + 4 < bodies) Prefetch(TransformOf(bodies_[i + 4]));
        Rigidbody* b = bodies_[i];
        if (b->structureDirty_ || TransformOf(b)->version() != b->syncedVersion_) SyncBody(b);
    }
    // 3. colliders moved by code
    const size_t colliders = colliders_.size();
    for (size_t i = 0; i < colliders; ++i) {
        if (i + 8 < colliders) __builtin_prefetch(colliders_[i + 8]);
        if (i + 4 < colliders) {
            Prefetch(TransformOf(colliders_[i + 4]));
            __builtin_prefetch(colliders_[i + 4]->state_.get());
        }
        Collider* c = colliders_[i];
        Transform* t = TransformOf(c);
        if (const Rigidbody* b = c->followBody_) {
            // A trigger that follows its body, and still may: what placed it last holds, so the
            // body's placing (SyncBody, WriteBack: the sensor object) placed it too. Its version
            // is not read (nor does each move of the body walk down to it again).
            const bool holds = b == c->body_ && c->state_->inSensors &&
                               t->localVersion() == c->followLocalVersion_ && t->parent() == TransformOf(b) &&
                               b->state_->pose.scale == c->followScale_;
            if (!holds) SyncColliderPose(c);
        } else if (t->version() != c->syncedVersion_) {
            SyncColliderPose(c);
        }
    }
    // 4. bodies whose colliders changed owner or scale in 3
    for (size_t i = 0; i < bodies_.size(); ++i)
        if (bodies_[i]->structureDirty_) RebuildBody(bodies_[i]);
    // 5. sensor objects of bodies whose triggers changed
    if (sensorsDirty_) {
        sensorsDirty_ = false;
        for (size_t i = 0; i < bodies_.size(); ++i)
            if (bodies_[i]->state_->sensorsDirty) RebuildSensors(bodies_[i]);
    }
}

// ---------------------------------------------------------------------------------------
// Stepping

void PhysicsWorld::WriteBack() {
    const size_t bodies = bodies_.size();
    for (size_t i = 0; i < bodies; ++i) {
        if (i + 8 < bodies) __builtin_prefetch(bodies_[i + 8]->state_.get());
        if (i + 4 < bodies) Prefetch(bodies_[i + 4]->state_->body.get());
        Rigidbody* b = bodies_[i];
        BodyState& bs = *b->state_;
        if (!bs.inWorld || b->isKinematic_) continue;
        btRigidBody* rb = bs.body.get();
        if (!rb->isActive()) {
            if (bs.sleepWritten) continue;
            bs.sleepWritten = true;  // the pose it fell asleep in
        } else {
            bs.sleepWritten = false;
        }
        btTransform t = rb->getWorldTransform() * bs.shapeOffset.inverse();
        Transform* tr = TransformOf(b);
        bs.pose.position = FromBt(t.getOrigin());
        if (b->freezeRotation()) {
            tr->SetPosition(bs.pose.position);
        } else {
            bs.pose.rotation = FromBt(t.getRotation());
            tr->SetPositionAndRotation(bs.pose.position, bs.pose.rotation);
        }
        b->syncedVersion_ = tr->version();
        if (bs.sensors) bs.sensors->setWorldTransform(t);
        for (Collider* c : b->colliders_) {
            if (c->followBody_) continue;  // a part of the sensor object, placed with it above
            ColliderState& s = *c->state_;
            if (s.object) s.object->setWorldTransform(t * s.offset);
            c->syncedVersion_ = TransformOf(c)->version();
        }
    }
}

void PhysicsWorld::Step(float dt) {
    if (stepping_) {
        Log::Error("Physics: Step was called from inside a physics step (a trigger event?); ignored.");
        return;
    }
    if (!(dt > 0)) return;
    stepping_ = true;
    // Timed only while the engine profiles (a steady clock read costs more than some stages).
    const bool timed = Engine::Instance().profiling();
    double t0 = timed ? Now() : 0;
    Sync();
    double t1 = timed ? Now() : 0;
    next_.clear();
    impl_->world.stepSimulation(dt, 0, dt);
    double t2 = timed ? Now() : 0;
    WriteBack();
    double t3 = timed ? Now() : 0;
    CollectPairs();
    stats_.events = static_cast<int>(events_.size());
    DeliverEvents();
    double t4 = timed ? Now() : 0;
    stepping_ = false;
    stats_.bodies = static_cast<int>(bodies_.size());
    stats_.colliders = static_cast<int>(colliders_.size());
    stats_.triggerPairs = static_cast<int>(current_.size());
    stats_.syncSeconds = t1 - t0;
    stats_.simulateSeconds = t2 - t1;
    stats_.writeSeconds = t3 - t2;
    stats_.triggerSeconds = t4 - t3;
}

}  // namespace engine
