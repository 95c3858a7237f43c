/*
 * Hands out slots of one shared table to tracked objects and links released slots into a list for
 * reuse. Release raises the slot's generation, so a reference taken before it no longer matches
 * the next holder.
 */
#include "engine/core/Ref.h"

namespace engine::detail {
namespace {
// First slot of the list chained through nextFree; 0 ends the chain, since slot 0 is never handed
// out.
uint32_t freeHead = 0;
}

std::vector<Slot>* slotTable = nullptr;

std::vector<Slot>& Slots() {
    // Never destroyed, so objects released during static destruction still find it.
    static std::vector<Slot>* slots = [] {
        auto* s = new std::vector<Slot>();
        s->reserve(4096);
        s->push_back({});  // index 0: null
        slotTable = s;
        return s;
    }();
    return *slots;
}

uint32_t AcquireSlot(Tracked* t) {
    auto& slots = Slots();
    if (freeHead) {
        uint32_t i = freeHead;
        freeHead = slots[i].nextFree;
        slots[i].ptr = t;
        slots[i].nextFree = 0;
        return i;
    }
    slots.push_back({t, 1, 0});
    return static_cast<uint32_t>(slots.size() - 1);
}

void ReleaseSlot(uint32_t index) {
    auto& slots = Slots();
    PEL_ASSERT(index != 0 && index < slots.size() && slots[index].ptr, "release of a slot that is not held");
    Slot& s = slots[index];
    s.ptr = nullptr;
    ++s.generation;
    s.nextFree = freeHead;
    freeHead = index;
}

}  // namespace engine::detail
