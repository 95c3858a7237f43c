#pragma once
// Weak references to engine objects. Every scene object and component owns a slot in one
// registry; destruction bumps the slot's generation, so a `Ref` read after destruction gives
// null and `if (ref)` is always safe. A raw pointer may be held only within one call.
// Dereferencing (`->`, `*`) is for a reference known to be live: a null one is a broken
// contract (PEL_ASSERT); test it first, or use Get() and check the pointer.

#include <cstdint>
#include <type_traits>
#include <vector>

#include "engine/core/Assert.h"

namespace engine {

class Tracked;

namespace detail {
struct Slot {
    Tracked* ptr = nullptr;
    uint32_t generation = 1;
    uint32_t nextFree = 0;
};
// Slot 0 is never used: a Ref with index 0 is null.
std::vector<Slot>& Slots();
// What Slots() returns, once it was first called (before, no object and so no Ref with a
// slot exists): Ref::Get reads it without a call.
extern std::vector<Slot>* slotTable;
uint32_t AcquireSlot(Tracked* t);
void ReleaseSlot(uint32_t index);
}  // namespace detail

// Base of everything a Ref can point at.
class Tracked {
public:
    Tracked() : slot_(detail::AcquireSlot(this)) {}
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
    virtual ~Tracked() {
        if (slot_) detail::ReleaseSlot(slot_);
    }
    uint32_t SlotIndex() const { return slot_; }
    uint32_t Generation() const { return slot_ ? (*detail::slotTable)[slot_].generation : 0; }
    // False once destroyed (the object may still be in memory until the end of the frame).
    bool IsAlive() const { return slot_ != 0; }

    // Engine-internal: makes every Ref to this read null from now on (destruction in
    // effect). The memory stays valid until the object is deleted.
    void Invalidate() {
        if (slot_) {
            detail::ReleaseSlot(slot_);
            slot_ = 0;
        }
    }

private:
    uint32_t slot_;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) { Reset(p); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) {
        Reset(o.Get());
    }

    void Reset(T* p) {
        // Qualified: a type may hide these names with members of its own.
        if (p && p->Tracked::IsAlive()) {
            index_ = p->Tracked::SlotIndex();
            generation_ = p->Tracked::Generation();
        } else {
            Clear();
        }
    }
    void Clear() { index_ = 0, generation_ = 0; }

    T* Get() const {
        if (index_ == 0) return nullptr;
        const detail::Slot& s = (*detail::slotTable)[index_];
        if (s.generation != generation_ || !s.ptr) return nullptr;
        return static_cast<T*>(s.ptr);
    }
    T* operator->() const {
        T* p = Get();
        PEL_ASSERT(p, "dereference of a null or destroyed Ref (test it first, or use Get())");
        return p;
    }
    T& operator*() const {
        T* p = Get();
        PEL_ASSERT(p, "dereference of a null or destroyed Ref (test it first, or use Get())");
        return *p;
    }
    explicit operator bool() const { return Get() != nullptr; }
    operator T*() const { return Get(); }
    bool operator==(const Ref& o) const { return Get() == o.Get(); }
    bool operator==(const T* p) const { return Get() == p; }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }

private:
    template <class U>
    friend class Ref;
    uint32_t index_ = 0;
    uint32_t generation_ = 0;
};

}  // namespace engine
