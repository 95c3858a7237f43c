#pragma once
// Transforms: the position, rotation and scale of an object, and the tree objects form.
// Reached through engine/core/Object.h, which includes this at its end (a transform is a
// component, and an object's inline lookups walk transforms).

#include <string_view>
#include <vector>

#include "engine/core/Assert.h"
#include "engine/core/Object.h"
#include "engine/math/Math.h"

namespace engine {

class Transform : public Component {
public:
    Transform* parent() const { return parent_; }
    // Re-parents; keeps the world pose when worldPositionStays, else the local values.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;
    const std::vector<Transform*>& children() const { return children_; }
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    Transform* root() const;
    bool IsChildOf(const Transform* ancestor) const;  // true for itself too
    // Finds a descendant by a "/"-separated path of names ("Body/Weapon"); null when absent.
    Transform* Find(std::string_view path) const;
    void DetachChildren();

    // Setting the value a transform already has changes nothing, not even its version:
    // animators pose their bones every frame, mostly to the pose they already have. (Inline:
    // animators, spinners and the riders' looks call these hundreds of times a frame.)
    Vector3 localPosition() const { return localPosition_; }
    void SetLocalPosition(Vector3 p) {
        if (p == localPosition_) return;
        localPosition_ = p;
        MarkChanged();
    }
    Quaternion localRotation() const { return localRotation_; }
    void SetLocalRotation(Quaternion q) {
        q = glm::normalize(q);
        if (q == localRotation_) return;
        localRotation_ = q;
        MarkChanged();
    }
    Vector3 localScale() const { return localScale_; }
    void SetLocalScale(Vector3 s) {
        if (s == localScale_) return;
        localScale_ = s;
        MarkChanged();
    }
    Vector3 localEulerAngles() const { return Quat::EulerAngles(localRotation_); }
    void SetLocalEulerAngles(Vector3 degrees) { SetLocalRotation(Quat::Euler(degrees)); }

    Vector3 position() const;
    void SetPosition(Vector3 p);
    Quaternion rotation() const;
    void SetRotation(Quaternion q);
    Vector3 eulerAngles() const { return Quat::EulerAngles(rotation()); }
    void SetEulerAngles(Vector3 degrees) { SetRotation(Quat::Euler(degrees)); }
    Vector3 lossyScale() const;
    void SetPositionAndRotation(Vector3 p, Quaternion q);

    Vector3 forward() const { return rotation() * Vec3::forward; }
    Vector3 right() const { return rotation() * Vec3::right; }
    Vector3 up() const { return rotation() * Vec3::up; }
    void SetForward(Vector3 f) { SetRotation(Quat::LookRotation(f, Vec3::up)); }

    Matrix4x4 localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const;
    Vector3 TransformPoint(Vector3 p) const;
    Vector3 InverseTransformPoint(Vector3 p) const;
    Vector3 TransformDirection(Vector3 d) const;  // rotation only
    Vector3 InverseTransformDirection(Vector3 d) const;
    Vector3 TransformVector(Vector3 v) const;  // rotation and scale
    Vector3 InverseTransformVector(Vector3 v) const;

    void LookAt(Vector3 worldPosition, Vector3 worldUp = Vec3::up);
    void LookAt(const Transform* target, Vector3 worldUp = Vec3::up) {
        PEL_ASSERT(target, "LookAt: the target transform is null");
        if (target) LookAt(target->position(), worldUp);  // a handler that returns: no turn
    }
    void Translate(Vector3 delta, bool relativeToSelf = true);
    void Rotate(Vector3 eulerDegrees, bool relativeToSelf = true);
    void RotateAround(Vector3 point, Vector3 axis, float degrees);

    // Counts changes of the world pose of this transform or any parent (for caches): it
    // differs from any value read before such a change.
    uint32_t version() const {
        MarkRead();
        return version_;
    }
    // Counts changes of this transform's own values and of its parent (re-parenting), not of
    // the poses above it, and reads nothing: a pose within the parent is known to hold without
    // reading the version (a read makes every later move above walk down to this transform).
    uint32_t localVersion() const { return localVersion_; }

    template <class V>
    void VisitFields(V& v) {
        v("position", localPosition_);
        v("rotation", localRotation_);
        v("scale", localScale_);
    }

protected:
    // Called after the local values (or the parent) of this transform changed.
    virtual void OnTransformChanged() {}
    // Called after the parent changed.
    virtual void OnParentChanged() {}

private:
    friend class Object;
    friend Object* CloneTree(const Object&, CloneContext&, bool);
    friend Object* Instantiate(const Object*, Transform*, bool);
    void MarkChanged();
    void MarkTreeChanged();
    // The children list changed from `from` on: their places in it, and which may be read.
    void IndexChildren(size_t from);
    void AddChild(Transform* child);
    void RemoveChild(Transform* child);
    // The bit of readChildren_ a child at `index` answers to (the last one, kChildBits − 1,
    // stands for all from there on).
    static constexpr uint32_t kChildBits = 32;
    static uint32_t ChildBit(size_t index) { return 1u << (index < kChildBits - 1 ? index : kChildBits - 1); }
    // Inline for the common case of a transform read before (the physics sync reads every
    // collider's version every step).
    void MarkRead() const {
        if (unread_) MarkReadUp();
    }
    void MarkReadUp() const;
    // Local-to-world matrix (and rotation), computed when first asked after a change of this
    // transform or a parent (MarkChanged drops them); `singular_` when some scale on the way is zero, and the
    // inverse then goes axis by axis instead.
    const Matrix4x4& World() const;
    const Matrix4x4& WorldInverse() const;
    // glm::inverse(rotation()), kept like the matrices (children placed in world terms undo it).
    const Quaternion& InverseRotation() const;

    Vector3 localPosition_{0, 0, 0};
    Quaternion localRotation_{1, 0, 0, 0};
    Vector3 localScale_{1, 1, 1};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    // Children that may have been read since the last change walk, by ChildBit of their place:
    // the walk goes only into those, without loading the others.
    mutable uint32_t readChildren_ = 0;
    uint16_t indexInParent_ = 0;  // place in the parent's children_ (clamped; see ChildBit)
    uint32_t version_ = 0;
    uint32_t localVersion_ = 0;
    mutable Matrix4x4 world_{1.0f};
    mutable Matrix4x4 worldInverse_{1.0f};
    mutable Quaternion worldRotation_{1, 0, 0, 0};  // of a transform with a parent, when valid
    mutable Quaternion inverseRotation_{1, 0, 0, 0};
    mutable bool rotationValid_ = false;
    mutable bool inverseRotationValid_ = false;
    mutable bool worldValid_ = false;
    mutable bool inverseValid_ = false;
    mutable bool singular_ = false;
    mutable bool unread_ = false;  // changed since anyone last read its version or matrix
};

// ---------------------------------------------------------------------------------------
// Inline definitions that walk transforms

inline void Destroy(Transform* t) { Destroy(t ? t->gameObject() : nullptr); }

template <class T>
T* Object::GetComponentInParent(bool includeInactive) const {
    for (const Transform* t = transform_; t; t = t->parent()) {
        Object* o = t->gameObject();
        if (!includeInactive && !o->activeInHierarchy()) continue;
        if (auto* c = o->GetComponent<T>()) return c;
    }
    return nullptr;
}

template <class T>
T* Component::GetComponentInParent(bool includeInactive) const {
    return object_ ? object_->GetComponentInParent<T>(includeInactive) : nullptr;
}

}  // namespace engine
