// The broadphase (GridBroadphase, see PhysicsWorldImpl.h): each step the proxies' boxes are
// put in a uniform grid and the pairs of boxes that overlap are found cell by cell.
#include <algorithm>
#include <cmath>

#include "engine/physics/PhysicsWorldImpl.h"

namespace engine {

using namespace physics_internal;

namespace {

// Cell edges: across, about a rider's reach, so a rider's boxes cover a few cells and a cell
// holds the few riders around it; up, more (things spread over the ground, not up), so that few
// boxes straddle two layers of cells.
constexpr float kCell[3] = {10.0f, 32.0f, 10.0f};
// A box over more cells than this (a long static road piece, a ground plane) is tested against
// every other box instead of filling the grid.
constexpr int64_t kMaxCells = 64;
// Cell coordinates are packed in 21 bits each.
constexpr int kCellLimit = (1 << 20) - 1;

uint64_t PackCell(int x, int y, int z) {
    auto field = [](int v) { return uint64_t(uint32_t(v + (1 << 20))) & 0x1fffff; };
    return field(x) << 42 | field(y) << 21 | field(z);
}

// The cell of a coordinate along axis k (floor of coordinate / kCell[k], clamped to what packs).
int CellOf(float v, int k) {
    float c = std::clamp(v * (1.0f / kCell[k]), float(-kCellLimit), float(kCellLimit));
    int i = int(c);
    return i - (c < float(i) ? 1 : 0);
}

uint32_t Bucket(uint64_t cell, int bits) { return uint32_t((cell * 0x9E3779B97F4A7C15ull) >> (64 - bits)); }

struct RejectAll final : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy*, btBroadphaseProxy*) const override { return false; }
};

}  // namespace

bool GridBroadphase::Static(const btBroadphaseProxy* p) {
    auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
    return o && (o->getCollisionFlags() & btCollisionObject::CF_STATIC_OBJECT);
}

btBroadphaseProxy* GridBroadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax,
                                               int shapeType, void* userPtr, int group, int mask,
                                               btDispatcher* dispatcher) {
    // Bullet's tree pairs a new proxy at once; here pairs are found at the step, so none is
    // let into the cache now.
    static RejectAll rejectAll;
    btOverlapFilterCallback* filter = m_paircache->getOverlapFilterCallback();
    if (grid_) m_paircache->setOverlapFilterCallback(&rejectAll);
    btBroadphaseProxy* p =
        btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr, group, mask, dispatcher);
    if (grid_) m_paircache->setOverlapFilterCallback(filter);
    if (Static(p)) {
        fixed_.push_back(p);
        fixedDirty_ = true;
    } else {
        moving_.push_back(p);
        // Room for the step's boxes and a few cells each, made here rather than inside a step.
        movingGrid_.boxes.reserve(moving_.capacity());
        movingGrid_.entries.reserve(8 * moving_.capacity());
        movingGrid_.sorted.reserve(8 * moving_.capacity());
        parts_.reserve(2 * moving_.capacity());
    }
    return p;
}

void GridBroadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
    for (auto* list : {&moving_, &fixed_}) {
        auto it = std::find(list->begin(), list->end(), proxy);
        if (it == list->end()) continue;
        *it = list->back();
        list->pop_back();
        if (list == &fixed_) fixedDirty_ = true;
        break;
    }
    btDbvtBroadphase::destroyProxy(proxy, dispatcher);
}

void GridBroadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                             btDispatcher* dispatcher) {
    if (!fixedDirty_ && (proxy->m_aabbMin != aabbMin || proxy->m_aabbMax != aabbMax) && Static(proxy))
        fixedDirty_ = true;
    btDbvtBroadphase::setAabb(proxy, aabbMin, aabbMax, dispatcher);
}

// The boxes of `proxies` and their entries, sorted into buckets by a hash of the cell (a
// counting sort; cells sharing a bucket are told apart by their coordinates).
void GridBroadphase::Grid::Build(const std::vector<btBroadphaseProxy*>& proxies) {
    boxes.clear();
    entries.clear();
    big.clear();
    const size_t n = proxies.size();
    for (size_t i = 0; i < n; ++i) {
        // The proxies and their objects lie all over the heap: fetched a few ahead.
        if (i + 8 < n) __builtin_prefetch(proxies[i + 8]);
        if (i + 4 < n) {
            const char* o = static_cast<const char*>(proxies[i + 4]->m_clientObject);
            for (int line = 0; o && line < 6; ++line)
                __builtin_prefetch(o + 64 * line);
        }
        btBroadphaseProxy* p = proxies[i];
        Box b;
        b.proxy = p;
        b.partsStamp = 0;
        b.firstPart = b.partCount = 0;
        auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
        b.flags = o->getCollisionFlags();
        b.body = o->getUserIndex3();
        b.convex = ConvexNoted(o);
        b.id = p->m_uniqueId;
        b.group = p->m_collisionFilterGroup;
        b.mask = p->m_collisionFilterMask;
        bool finite = true;
        int64_t count = 1;
        for (int k = 0; k < 3; ++k) {
            b.min[k] = p->m_aabbMin[k];
            b.max[k] = p->m_aabbMax[k];
            if (!(b.min[k] <= b.max[k]) || !std::isfinite(b.min[k]) || !std::isfinite(b.max[k])) {
                finite = false;
                break;
            }
            b.cell[k] = CellOf(b.min[k], k);
            b.last[k] = CellOf(b.max[k], k);
            count *= b.last[k] - b.cell[k] + 1;
        }
        if (!finite) continue;  // a box with no extent meets nothing
        b.big = count > kMaxCells;
        uint32_t index = uint32_t(boxes.size());
        boxes.push_back(b);
        if (b.big) {
            big.push_back(index);
            continue;
        }
        for (int x = b.cell[0]; x <= b.last[0]; ++x)
            for (int y = b.cell[1]; y <= b.last[1]; ++y)
                for (int z = b.cell[2]; z <= b.last[2]; ++z)
                    entries.push_back({PackCell(x, y, z), index, b.group, b.mask, FirstBits(b, x, y, z)});
    }
    bits = 4;
    while ((size_t(1) << bits) < entries.size())
        ++bits;
    const uint32_t buckets_ = uint32_t(1) << bits;
    buckets.assign(buckets_ + 1, 0);
    for (const Entry& e : entries)
        ++buckets[Bucket(e.cell, bits)];
    uint32_t end = 0;
    for (uint32_t i = 0; i < buckets_; ++i) {
        end += buckets[i];
        buckets[i] = end;
    }
    buckets[buckets_] = end;
    sorted.resize(entries.size());
    for (size_t i = entries.size(); i-- > 0;)
        sorted[--buckets[Bucket(entries[i].cell, bits)]] = entries[i];
}

void GridBroadphase::Parts(Box& b) {
    if (b.partsStamp == stamp_) return;
    b.partsStamp = stamp_;
    b.firstPart = uint32_t(parts_.size());
    AppendSensorParts(static_cast<const btCollisionObject*>(b.proxy->m_clientObject), parts_);
    b.partCount = uint32_t(parts_.size()) - b.firstPart;
}

// Boxes whose cells meet (or one of them big): a pair when their layers meet and the boxes
// overlap (touching counts, as in Bullet's tree).
void GridBroadphase::Pair(Box& A, Box& B) {
    if (!(A.group & B.mask) || !(B.group & A.mask) || !Touch(A, B)) return;
    PairTouching(A, B);
}

void GridBroadphase::PairTouching(Box& A, Box& B) {
    if (!PairFilter::Allows(A.flags, A.body, B.flags, B.body)) return;
    Box* a = &A;
    Box* b = &B;
    if (a->id > b->id) std::swap(a, b);  // the pair cache's order
    if (SensorTested(a->flags, a->convex, b->flags, b->convex)) {
        Parts(*a);
        Parts(*b);
        sensorPair_(&parts_[a->firstPart], int(a->partCount), &parts_[b->firstPart], int(b->partCount));
        return;
    }
    btBroadphaseProxy* p0 = a->proxy;
    btBroadphaseProxy* p1 = b->proxy;
    if (btBroadphasePair* pair = m_paircache->addOverlappingPair(p0, p1)) pair->m_internalTmpValue = stamp_;
}

uint32_t GridBroadphase::FirstBits(const Box& b, int x, int y, int z) {
    return (x == b.cell[0] ? 1u : 0u) | (y == b.cell[1] ? 2u : 0u) | (z == b.cell[2] ? 4u : 0u);
}

// From the tree to the grid, the grid's first step drops the pairs it does not find; from
// the grid to the tree, the cache is given every pair whose boxes in the tree overlap, as the
// tree keeps it (it then only adds the pairs of proxies that move).
void GridBroadphase::UseGrid(bool grid, btDispatcher* dispatcher) {
    (void)dispatcher;
    grid_ = grid;
    m_deferedcollide = grid;
    if (grid) return;
    struct AddPairs : btDbvt::ICollide {
        btOverlappingPairCache* cache;
        void Process(const btDbvtNode* a, const btDbvtNode* b) override {
            if (a != b)
                cache->addOverlappingPair(static_cast<btDbvtProxy*>(a->data),
                                          static_cast<btDbvtProxy*>(b->data));
        }
    } add;
    add.cache = m_paircache;
    m_sets[0].collideTT(m_sets[0].m_root, m_sets[0].m_root, add);
    m_sets[0].collideTT(m_sets[0].m_root, m_sets[1].m_root, add);
    m_sets[1].collideTT(m_sets[1].m_root, m_sets[1].m_root, add);
    m_needcleanup = true;
}

void GridBroadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
    // Many moving proxies: the grid; few: the tree (a margin between, so that a count near
    // the limit does not switch every step).
    constexpr size_t kGridFrom = 128, kTreeBelow = 96;
    if (!grid_ && moving_.size() >= kGridFrom) UseGrid(true, dispatcher);
    else if (grid_ && moving_.size() < kTreeBelow) UseGrid(false, dispatcher);
    if (!grid_) {
        btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
        return;
    }
    // The tree serves only queries now: kept in shape as the tree's own step would.
    m_sets[0].optimizeIncremental(1 + (m_sets[0].m_leaves * m_dupdates) / 100);
    if (++stamp_ == 0) stamp_ = 1;  // a new cache pair starts at 0
    if (fixedDirty_) {
        fixedGrid_.Build(fixed_);
        fixedDirty_ = false;
    }
    // Moving boxes with each other and with the static boxes in their cells (big ones below).
    movingGrid_.Build(moving_);
    parts_.clear();
    Grid& m = movingGrid_;
    Grid& f = fixedGrid_;
    // A moving box's cell with the static boxes in it.
    auto statics = [&](Box& a, uint64_t cell, uint32_t first) {
        const uint32_t bucket = Bucket(cell, f.bits);
        for (uint32_t j = f.buckets[bucket]; j < f.buckets[bucket + 1]; ++j) {
            const Entry& e = f.sorted[j];
            if (e.cell != cell || (first | e.first) != 7 || !(a.group & e.mask) || !(e.group & a.mask))
                continue;
            if (Box& b = f.boxes[e.box]; Touch(a, b)) PairTouching(a, b);
        }
    };
    const bool anyStatic = !f.sorted.empty();
    const uint32_t buckets = uint32_t(m.buckets.size()) - 1;
    for (uint32_t k = 0; k < buckets; ++k) {
        const uint32_t begin = m.buckets[k], end = m.buckets[k + 1];
        for (uint32_t i = begin; i < end; ++i) {
            const Entry& ei = m.sorted[i];
            Box& a = m.boxes[ei.box];
            for (uint32_t j = i + 1; j < end; ++j) {
                const Entry& ej = m.sorted[j];
                if (ej.cell != ei.cell || (ei.first | ej.first) != 7 || !(ei.group & ej.mask) ||
                    !(ej.group & ei.mask))
                    continue;
                if (Box& b = m.boxes[ej.box]; Touch(a, b)) PairTouching(a, b);
            }
            if (anyStatic) statics(a, ei.cell, ei.first);
        }
    }
    // Big boxes: a moving one with every other box, a static one with every moving box.
    for (uint32_t i : m.big) {
        for (uint32_t j = 0; j < m.boxes.size(); ++j)
            if (j != i && (!m.boxes[j].big || j > i)) Pair(m.boxes[i], m.boxes[j]);
        for (Box& b : f.boxes)
            Pair(m.boxes[i], b);
    }
    for (uint32_t i : f.big)
        for (Box& b : m.boxes)
            if (!b.big) Pair(f.boxes[i], b);
    // Cache pairs not found again: their boxes parted (or the pair is now tested by the world).
    btBroadphasePairArray& pairs = m_paircache->getOverlappingPairArray();
    for (int i = 0; i < pairs.size();) {
        btBroadphasePair& p = pairs[i];
        if (p.m_internalTmpValue == stamp_) ++i;
        else m_paircache->removeOverlappingPair(p.m_pProxy0, p.m_pProxy1, dispatcher);
    }
}

}  // namespace engine
