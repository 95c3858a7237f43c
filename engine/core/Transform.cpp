/*
 * Keeps a tree of local positions, rotations and scales and works out world values from it on
 * demand. Reads climb towards the root, fill per-transform caches and leave marks on the path they
 * took; writes go through MarkChanged, which follows those marks down and drops what was cached.
 * Reparenting and reordering keep the child lists, the stored sibling positions and the read marks
 * in step, since the walk down finds children by those positions. Roots have no parent list and
 * are ordered in the current scene instead.
 */
#include "engine/core/Transform.h"

#include <algorithm>

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"

namespace engine {

// A change walks down only as far as someone has looked: a transform still `unread_` since
// its last change has nothing cached and a version nobody holds, and so do all its
// descendants (reading one clears the mark on it and its ancestors). Many writes between two
// reads (a rider moved, turned and tilted in one step) then cost one walk, not one each.
void Transform::MarkChanged() {
    ++localVersion_;
    OnTransformChanged();
    // Stops only the walk: the local version and OnTransformChanged above still run for every
    // write.
    if (unread_) return;
    MarkTreeChanged();
}

void Transform::MarkTreeChanged() {
    ++version_;
    worldValid_ = inverseValid_ = rotationValid_ = inverseRotationValid_ = false;
    unread_ = true;
    // Only children read since the last walk (a rider's body has a dozen children, two of them
    // looked at every step): the others are left untouched, not even loaded.
    uint32_t read = readChildren_;
    // Cleared before the walk because each visited child ends up unread; its next read sets the
    // bit again through MarkReadUp.
    readChildren_ = 0;
    while (read) {
        const auto i = static_cast<uint32_t>(__builtin_ctz(read));
        // Drops the lowest set bit: 0110 gives i = 1 and leaves 0100 for the next turn.
        read &= read - 1;
        if (i < kChildBits - 1) {
            Transform* c = children_[i];
            // A set bit may be stale: a child that changed by itself is unread already, but its
            // bit here stays set.
            if (!c->unread_) c->MarkTreeChanged();
        } else {
            // The last bit stands for all children from this place on, so each one's own mark has
            // to be checked.
            for (size_t k = i; k < children_.size(); ++k)
                if (!children_[k]->unread_) children_[k]->MarkTreeChanged();
        }
    }
}

void Transform::MarkReadUp() const {
    // Can stop at the first ancestor already read, since everything above it is read too. The bit
    // in that ancestor is still set, by the last pass of the loop; without it a later change there
    // would miss this branch.
    for (const Transform* t = this; t && t->unread_; t = t->parent_) {
        t->unread_ = false;
        if (t->parent_) t->parent_->readChildren_ |= ChildBit(t->indexInParent_);
    }
}

void Transform::IndexChildren(size_t from) {
    // Bits below `from` keep their children; the last bit is shared by all from its place on.
    from = std::min<size_t>(from, kChildBits - 1);
    // Example: from = 3 gives the mask 0111, so children 0 to 2 keep their bits and the rest are
    // collected anew from their own marks.
    uint32_t read = from == 0 ? 0 : readChildren_ & ((1u << from) - 1);
    for (size_t i = from; i < children_.size(); ++i) {
        Transform* c = children_[i];
        c->indexInParent_ = static_cast<uint16_t>(std::min<size_t>(i, kChildBits - 1));
        if (!c->unread_) read |= ChildBit(i);
    }
    readChildren_ = read;
}

// Appending shifts no sibling, so only the new child needs an index. Setting its parent_ is left
// to the caller.
void Transform::AddChild(Transform* child) {
    const size_t i = children_.size();
    child->indexInParent_ = static_cast<uint16_t>(std::min<size_t>(i, kChildBits - 1));
    children_.push_back(child);
    if (!child->unread_) readChildren_ |= ChildBit(i);
}

void Transform::RemoveChild(Transform* child) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return;
    const size_t at = static_cast<size_t>(it - children_.begin());
    children_.erase(it);
    // Every sibling after the gap moved down by one, so positions and bits are rebuilt from there.
    IndexChildren(at);
}

Transform* Transform::GetChild(int index) const {
    PEL_CHECK_OR_RETURN(index >= 0 && index < childCount(), nullptr,
                        "Transform.GetChild: index {} out of range (\"{}\" has {} children)", index, name(),
                        childCount());
    return children_[index];
}

int Transform::GetSiblingIndex() const {
    if (parent_) {
        // The stored index is capped at kChildBits - 1, so it is exact only below that; later
        // children have to be searched for.
        if (indexInParent_ < kChildBits - 1) return indexInParent_;
        auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
        return static_cast<int>(it - parent_->children_.begin());
    }
    auto& roots = Scene::Current().roots_;
    auto it = std::find(roots.begin(), roots.end(), this);
    // A transform missing from the root list, such as a parentless template, reports 0.
    return it == roots.end() ? 0 : static_cast<int>(it - roots.begin());
}

void Transform::SetSiblingIndex(int index) {
    std::vector<Transform*>& list = parent_ ? parent_->children_ : Scene::Current().roots_;
    auto it = std::find(list.begin(), list.end(), this);
    if (it == list.end()) return;
    const size_t was = static_cast<size_t>(it - list.begin());
    list.erase(it);
    // Clamped after the removal, so the index is the final place: moving A to 2 in A B C D gives B
    // C D, then B C A D.
    index = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + index, this);
    // Only places from the lower of the two positions on have shifted. World values don't depend
    // on sibling order, so nothing is marked changed.
    if (parent_) parent_->IndexChildren(std::min(was, static_cast<size_t>(index)));
}

void Transform::SetAsLastSibling() {
    std::vector<Transform*>& list = parent_ ? parent_->children_ : Scene::Current().roots_;
    SetSiblingIndex(static_cast<int>(list.size()));
}

Transform* Transform::root() const {
    const Transform* t = this;
    while (t->parent_)
        t = t->parent_;
    return const_cast<Transform*>(t);
}

// A transform counts as a child of itself; SetParent relies on this to refuse an object as its own
// parent.
bool Transform::IsChildOf(const Transform* ancestor) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == ancestor) return true;
    return false;
}

// Empty parts are skipped, so a leading slash still searches from here and an empty path returns
// this transform. The first child with a matching name is taken without backtracking: if only the
// second of two "A" children has a "B", "A/B" gives null.
Transform* Transform::Find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            cur = cur->parent_;
            if (!cur) return nullptr;
            continue;
        }
        const Transform* next = nullptr;
        for (Transform* c : cur->children_)
            if (c->name() == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
    }
    return const_cast<Transform*>(cur);
}

void Transform::DetachChildren() {
    // Iterates over a copy because SetParent removes each child from children_.
    auto copy = children_;
    for (Transform* c : copy)
        c->SetParent(nullptr, true);
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    PEL_CHECK_OR_RETURN_VOID(!parent || !parent->IsChildOf(this),
                             "SetParent: \"{}\" cannot become a child of its own descendant \"{}\"", name(),
                             parent->name());
    Object* o = gameObject();
    PEL_CHECK_OR_RETURN_VOID(!parent || parent->gameObject()->IsTemplate() == o->IsTemplate(),
                             "SetParent: a template and a live object cannot be parent and child");
    Vector3 wp{};
    Quaternion wr{};
    Vector3 ws{};
    // Must be read before relinking: afterwards these would be computed through the new parent.
    if (worldPositionStays) {
        wp = position();
        wr = rotation();
        ws = lossyScale();
    }
    Scene& scene = Scene::Current();
    if (parent_) parent_->RemoveChild(this);
    else if (!o->IsTemplate()) scene.RemoveRoot(this);
    parent_ = parent;
    if (parent_) parent_->AddChild(this);
    else if (!o->IsTemplate()) scene.AddRoot(this);
    if (worldPositionStays) {
        Vector3 ps = parent_ ? parent_->lossyScale() : Vec3::one;
        Quaternion pr = parent_ ? parent_->rotation() : Quat::identity;
        localRotation_ = glm::normalize(glm::inverse(pr) * wr);
        // World scale 6 under a parent scale of 2 becomes local 3; an axis the parent flattens
        // gets 0 instead of a division by zero.
        localScale_ = {ps.x != 0 ? ws.x / ps.x : 0, ps.y != 0 ? ws.y / ps.y : 0, ps.z != 0 ? ws.z / ps.z : 0};
        localPosition_ = parent_ ? parent_->InverseTransformPoint(wp) : wp;
    }
    MarkChanged();
    OnParentChanged();
    // A new root is passed true, as it has no ancestor that could deactivate it.
    if (o->inLifecycle_ && !o->IsTemplate())
        o->UpdateActiveInHierarchy(parent_ ? parent_->gameObject()->activeInHierarchy() : true, true);
}

const Matrix4x4& Transform::World() const {
    MarkRead();
    if (!worldValid_) {
        Matrix4x4 local = TRS(localPosition_, localRotation_, localScale_);
        bool zero = localScale_.x == 0 || localScale_.y == 0 || localScale_.z == 0;
        if (parent_) {
            // This call also refreshes the parent's singular_, which the next line reads, so the
            // order matters.
            world_ = parent_->World() * local;
            singular_ = zero || parent_->singular_;
        } else {
            world_ = local;
            singular_ = zero;
        }
        worldValid_ = true;
    }
    return world_;
}

const Matrix4x4& Transform::WorldInverse() const {
    // Needs no read mark of its own: a valid inverse means World() has run since the last change,
    // as MarkTreeChanged clears the flag and sets unread_ together.
    if (!inverseValid_) {
        worldInverse_ = glm::inverse(World());
        inverseValid_ = true;
    }
    return worldInverse_;
}

Vector3 Transform::position() const {
    // Neither this path nor the column-only one below caches anything here, so both leave the
    // transform unread and later writes stay cheap.
    if (!parent_) return localPosition_;
    if (worldValid_) {
        MarkRead();
        return Vector3(world_[3]);
    }
    // Only the matrix's last column, worked out as the whole product would (the parent's
    // columns times this translation, summed in the same order): the same bits, without the
    // rest of the matrix, which many readers of a moving object's place never need.
    const Matrix4x4& p = parent_->World();
    return Vector3(p[0] * localPosition_.x + p[1] * localPosition_.y + p[2] * localPosition_.z + p[3] * 1.0f);
}
void Transform::SetPosition(Vector3 p) { SetLocalPosition(parent_ ? parent_->InverseTransformPoint(p) : p); }
Quaternion Transform::rotation() const {
    if (!parent_) return localRotation_;
    MarkRead();
    if (!rotationValid_) {
        worldRotation_ = parent_->rotation() * localRotation_;
        rotationValid_ = true;
    }
    return worldRotation_;
}
const Quaternion& Transform::InverseRotation() const {
    MarkRead();
    if (!inverseRotationValid_) {
        inverseRotation_ = glm::inverse(rotation());
        inverseRotationValid_ = true;
    }
    return inverseRotation_;
}
void Transform::SetRotation(Quaternion q) { SetLocalRotation(parent_ ? parent_->InverseRotation() * q : q); }
// Sets both values before a single MarkChanged, so OnTransformChanged runs once for the pair.
void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(p) : p;
    localRotation_ = glm::normalize(parent_ ? parent_->InverseRotation() * q : q);
    MarkChanged();
}
// Multiplies scales axis by axis and ignores rotation: parent (2, 1, 1) and local (1, 3, 1) give
// (2, 3, 1). Not cached, so each call climbs to the root.
Vector3 Transform::lossyScale() const { return parent_ ? parent_->lossyScale() * localScale_ : localScale_; }

Matrix4x4 Transform::localToWorldMatrix() const { return World(); }
Matrix4x4 Transform::worldToLocalMatrix() const { return WorldInverse(); }

Vector3 Transform::TransformPoint(Vector3 p) const { return Vector3(World() * Vector4(p, 1.0f)); }
Vector3 Transform::InverseTransformPoint(Vector3 p) const {
    // Called for its side effect: it brings singular_ up to date before the test.
    World();
    if (!singular_) return Vector3(WorldInverse() * Vector4(p, 1.0f));
    // A zero scale on the way: undo each level, reading 0 along a flattened axis.
    Vector3 inParent = parent_ ? parent_->InverseTransformPoint(p) : p;
    // Undoes translation, then rotation, then scale. Unrotated at x = 5 with scale 2, a
    // parent-space x of 11 gives (11 - 5) / 2 = 3.
    Vector3 v = glm::inverse(localRotation_) * (inParent - localPosition_);
    return {localScale_.x != 0 ? v.x / localScale_.x : 0, localScale_.y != 0 ? v.y / localScale_.y : 0,
            localScale_.z != 0 ? v.z / localScale_.z : 0};
}
Vector3 Transform::TransformDirection(Vector3 d) const { return rotation() * d; }
Vector3 Transform::InverseTransformDirection(Vector3 d) const { return InverseRotation() * d; }
// Applies scale and rotation at each level but no translation, so it suits offsets;
// TransformDirection rotates only and keeps the length.
Vector3 Transform::TransformVector(Vector3 v) const {
    Vector3 local = localRotation_ * (localScale_ * v);
    return parent_ ? parent_->TransformVector(local) : local;
}
Vector3 Transform::InverseTransformVector(Vector3 v) const {
    Vector3 inParent = parent_ ? parent_->InverseTransformVector(v) : v;
    Vector3 r = glm::inverse(localRotation_) * inParent;
    return {localScale_.x != 0 ? r.x / localScale_.x : 0, localScale_.y != 0 ? r.y / localScale_.y : 0,
            localScale_.z != 0 ? r.z / localScale_.z : 0};
}

void Transform::LookAt(Vector3 worldPosition, Vector3 worldUp) {
    Vector3 d = worldPosition - position();
    // Closer than about 1e-6 units there is no usable direction, so the rotation is kept.
    if (SqrMagnitude(d) < 1e-12f) return;
    SetRotation(Quat::LookRotation(d, worldUp));
}

void Transform::Translate(Vector3 delta, bool relativeToSelf) {
    // A delta relative to self is turned by the rotation but not scaled, so its length stays in
    // world units.
    SetPosition(position() + (relativeToSelf ? TransformDirection(delta) : delta));
}

void Transform::Rotate(Vector3 eulerDegrees, bool relativeToSelf) {
    // Spinning objects mostly turn by the same angles each frame (one speed, one frame time):
    // the last rotation made is kept for the next call.
    // (Compared bit for bit: -0 and 0 make rotations that differ in the sign of a zero.)
    thread_local Vector3 lastEuler{0, 0, 0};
    thread_local Quaternion lastRotation = Quat::Euler(lastEuler);
    if (!Vec3::SameBits(eulerDegrees, lastEuler)) {
        lastEuler = eulerDegrees;
        lastRotation = Quat::Euler(eulerDegrees);
    }
    const Quaternion q = lastRotation;
    // Multiplying on the right turns about the object's own axes, on the left about the world's.
    if (relativeToSelf) SetLocalRotation(localRotation_ * q);
    else SetRotation(q * rotation());
}

void Transform::RotateAround(Vector3 point, Vector3 axis, float degrees) {
    Quaternion q = Quat::AngleAxis(degrees, axis);
    Vector3 p = position();
    // Turns the offset from the point: p = (3, 0, 0) around (1, 0, 0) by 180 degrees about y has
    // offset (2, 0, 0), which becomes (-2, 0, 0), so it lands at (-1, 0, 0).
    SetPositionAndRotation(point + q * (p - point), q * rotation());
}

PEL_REGISTER_TYPE(Transform, "Transform");

}  // namespace engine
