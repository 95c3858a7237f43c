// The broadphase (GridBroadphase, see PhysicsWorldImpl.h): each step the proxies' boxes are
// put in a uniform grid and the pairs of boxes that overlap are found cell by cell.
#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/physics/PhysicsWorldImpl.h"

namespace engine {

using namespace physics_internal;

namespace {

// Cell edges: across, about a rider's reach, so a rider's boxes cover a few cells and a cell
// holds the few riders around it; up, more (things spread over the ground, not up), so that few
// boxes straddle two layers of cells.
constexpr float kCell[3] = {14.0f, 32.0f, 14.0f};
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
        movingGrid_.bounds.reserve(moving_.capacity());
        movingGrid_.entries.reserve(8 * moving_.capacity());
        movingGrid_.sorted.reserve(8 * moving_.capacity());
        for (std::vector<float>& list : movingGrid_.sortedBounds)
            list.reserve(8 * moving_.capacity() + kLanes);
        byKind_.reserve(8 * moving_.capacity());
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
    if (!grid_) {
        btDbvtBroadphase::setAabb(proxy, aabbMin, aabbMax, dispatcher);
        return;
    }
    // The grid reads the proxies' boxes; the tree takes them when next asked (RefreshTree).
    proxy->m_aabbMin = aabbMin;
    proxy->m_aabbMax = aabbMax;
    treeStale_ = true;
}

void GridBroadphase::RefreshTree() {
    if (!treeStale_) return;
    treeStale_ = false;
    for (auto* list : {&moving_, &fixed_})
        for (btBroadphaseProxy* p : *list) {
            const btVector3 min = p->m_aabbMin, max = p->m_aabbMax;
            btDbvtBroadphase::setAabb(p, min, max, nullptr);  // a deferred tree collides nothing here
        }
    m_sets[0].optimizeIncremental(1 + (m_sets[0].m_leaves * m_dupdates) / 100);
}

// The kind of a box: its layers, mask and the flags PairFilter::Allows reads.
uint8_t GridBroadphase::ClassOf(int group, int mask, int flags) {
    flags &= btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
             btCollisionObject::CF_NO_CONTACT_RESPONSE;
    const size_t n = kinds_.size();
    for (size_t c = 0; c < n; ++c)
        if (kinds_[c].group == group && kinds_[c].mask == mask && kinds_[c].flags == flags) return uint8_t(c);
    constexpr int kAny = kClasses - 1;  // the kind of boxes past the table: pairs with all
    if (n == size_t(kAny)) return kAny;
    const int c = int(n);
    kinds_.push_back({group, mask, flags});
    meets_[kAny] = 0xffff;
    meets_[c] = uint16_t(1u << kAny);
    for (int d = 0; d <= c; ++d) {
        const Kind& k = kinds_[size_t(d)];
        // A body id of 0 on both sides: kinds that may pair when their objects do not share a body.
        if ((group & k.mask) && (k.group & mask) && PairFilter::Allows(flags, 0, k.flags, 0)) {
            meets_[c] |= uint16_t(1u << d);
            meets_[d] |= uint16_t(1u << c);
        }
    }
    for (uint32_t a = 0; a < uint32_t(kSorts); ++a)
        for (uint32_t b = 0; b < uint32_t(kSorts); ++b)
            if (Meet(a, b)) meetKeys_[a][b >> 6] |= uint64_t(1) << (b & 63);
            else meetKeys_[a][b >> 6] &= ~(uint64_t(1) << (b & 63));
    return uint8_t(c);
}

// Bit k: the box of sorted entry i touches that of entry j + k (as Touch).
uint32_t GridBroadphase::TouchLanes(const Grid& g, uint32_t i, uint32_t j) {
    const std::vector<float>* b = g.sortedBounds;
#if defined(__SSE2__)
    static_assert(kLanes == 4);
    __m128 all = _mm_cmple_ps(_mm_set1_ps(b[0][i]), _mm_loadu_ps(&b[3][j]));
    for (int k = 1; k < 3; ++k)
        all = _mm_and_ps(all, _mm_cmple_ps(_mm_set1_ps(b[k][i]), _mm_loadu_ps(&b[3 + k][j])));
    for (int k = 0; k < 3; ++k)
        all = _mm_and_ps(all, _mm_cmpge_ps(_mm_set1_ps(b[3 + k][i]), _mm_loadu_ps(&b[k][j])));
    return uint32_t(_mm_movemask_ps(all));
#else
    uint32_t touch = 0;
    for (int lane = 0; lane < kLanes; ++lane) {
        bool t = true;
        for (int k = 0; k < 3; ++k)
            t &= (b[k][i] <= b[3 + k][j + lane]) & (b[3 + k][i] >= b[k][j + lane]);
        touch |= uint32_t(t) << lane;
    }
    return touch;
#endif
}

// The boxes of `proxies` and their entries, sorted into buckets by a hash of the cell (a
// counting sort; cells sharing a bucket are told apart by their coordinates), in each bucket
// by kind and first cells (a counting sort before it).
void GridBroadphase::Build(Grid& g, const std::vector<btBroadphaseProxy*>& proxies, bool parts) {
    g.boxes.clear();
    g.bounds.clear();
    g.entries.clear();
    g.big.clear();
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
        b.cls = ClassOf(b.group, b.mask, b.flags);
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
        if (parts && b.convex) {
            // Its parts now, while its object is at hand, for the sensor pairs it may be in.
            b.partsStamp = stamp_;
            b.firstPart = uint32_t(parts_.size());
            AppendSensorParts(o, parts_);
            b.partCount = uint32_t(parts_.size()) - b.firstPart;
        }
        uint32_t index = uint32_t(g.boxes.size());
        g.boxes.push_back(b);
        g.bounds.push_back({{b.min[0], b.min[1], b.min[2]}, {b.max[0], b.max[1], b.max[2]}});
        if (b.big) {
            g.big.push_back(index);
            continue;
        }
        for (int x = b.cell[0]; x <= b.last[0]; ++x)
            for (int y = b.cell[1]; y <= b.last[1]; ++y)
                for (int z = b.cell[2]; z <= b.last[2]; ++z)
                    g.entries.push_back(
                        {PackCell(x, y, z), index, uint32_t(b.cls) << 3 | FirstBits(b, x, y, z)});
    }
    const size_t m = g.entries.size();
    uint32_t at[kSorts] = {};
    for (const Entry& e : g.entries)
        ++at[e.sort];
    for (uint32_t i = 0, start = 0; i < kSorts; ++i) {
        const uint32_t k = at[i];
        at[i] = start;
        start += k;
    }
    byKind_.resize(m);
    for (const Entry& e : g.entries)
        byKind_[at[e.sort]++] = e;
    g.bits = 4;
    while ((size_t(1) << g.bits) < m)
        ++g.bits;
    const uint32_t buckets = uint32_t(1) << g.bits;
    g.buckets.assign(buckets + 1, 0);
    for (const Entry& e : byKind_)
        ++g.buckets[Bucket(e.cell, g.bits)];
    uint32_t end = 0;
    for (uint32_t i = 0; i < buckets; ++i) {
        end += g.buckets[i];
        g.buckets[i] = end;
    }
    g.buckets[buckets] = end;
    g.sorted.resize(m);
    for (std::vector<float>& list : g.sortedBounds)
        list.assign(m + kLanes - 1, 0.0f);
    for (size_t i = m; i-- > 0;) {
        const uint32_t at = --g.buckets[Bucket(byKind_[i].cell, g.bits)];
        g.sorted[at] = byKind_[i];
        const Bounds& b = g.bounds[byKind_[i].box];
        for (int k = 0; k < 3; ++k) {
            g.sortedBounds[k][at] = b.min[k];
            g.sortedBounds[3 + k][at] = b.max[k];
        }
    }
}

void GridBroadphase::Parts(Box& b) {
    if (b.partsStamp == stamp_) return;
    b.partsStamp = stamp_;
    b.firstPart = uint32_t(parts_.size());
    AppendSensorParts(static_cast<const btCollisionObject*>(b.proxy->m_clientObject), parts_);
    b.partCount = uint32_t(parts_.size()) - b.firstPart;
}

// Boxes whose cells meet (or one of them big): a pair when the boxes overlap (touching counts,
// as in Bullet's tree) and their layers and the pair filter let them.
void GridBroadphase::Pair(Box& A, Box& B) {
    if (Touch(A, B)) PairTouching(A, B);
}

void GridBroadphase::PairTouching(Box& A, Box& B) {
    // Kinds that meet have passed these, but not boxes of kinds past the table.
    if (!(A.group & B.mask) || !(B.group & A.mask) || !PairFilter::Allows(A.flags, A.body, B.flags, B.body))
        return;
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
    if (!grid) RefreshTree();
    grid_ = grid;
    m_deferedcollide = grid;
    if (grid) {
        // The kinds of the boxes now about (a crowd's, not those of crowds before).
        kinds_.clear();
        std::fill(std::begin(meets_), std::end(meets_), uint16_t(0));
        fixedDirty_ = true;
        return;
    }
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

// The pairs of an entry of run [i0, i1) and one of [j0, j1) (of one run: two of it) whose boxes
// touch, in one cell.
void GridBroadphase::PairRuns(Grid& m, uint32_t i0, uint32_t i1, uint32_t j0, uint32_t j1) {
    for (uint32_t i = i0; i < i1; ++i) {
        const Entry& ei = m.sorted[i];
        for (uint32_t j = i0 == j0 ? i + 1 : j0; j < j1; j += kLanes) {
            uint32_t touch = TouchLanes(m, i, j) & ((1u << std::min<uint32_t>(kLanes, j1 - j)) - 1);
            for (; touch; touch &= touch - 1) {
                const Entry& ej = m.sorted[j + uint32_t(__builtin_ctz(touch))];
                if (ej.cell == ei.cell) PairTouching(m.boxes[ei.box], m.boxes[ej.box]);
            }
        }
    }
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
    if (++stamp_ == 0) stamp_ = 1;  // a new cache pair starts at 0
    if (fixedDirty_) {
        Build(fixedGrid_, fixed_, false);
        fixedDirty_ = false;
    }
    // Moving boxes with each other and with the static boxes in their cells (big ones below).
    parts_.clear();
    Build(movingGrid_, moving_, true);
    Grid& m = movingGrid_;
    Grid& f = fixedGrid_;
    // A moving box's cell with the static boxes in it.
    auto statics = [&](Box& a, uint64_t cell, uint32_t sort) {
        const uint32_t bucket = Bucket(cell, f.bits);
        for (uint32_t j = f.buckets[bucket]; j < f.buckets[bucket + 1]; ++j) {
            const Entry& e = f.sorted[j];
            if (e.cell != cell || !Meet(sort, e.sort)) continue;
            if (Touch(a, f.bounds[e.box])) PairTouching(a, f.boxes[e.box]);
        }
    };
    const bool anyStatic = !f.sorted.empty();
    const uint32_t buckets = uint32_t(m.buckets.size()) - 1;
    // A bucket's runs of entries of one sort key (ascending), by key; `present`: the keys it has.
    uint32_t from[kSorts], to[kSorts];
    for (uint32_t k = 0; k < buckets; ++k) {
        const uint32_t begin = m.buckets[k], end = m.buckets[k + 1];
        if (begin == end) continue;
        uint64_t present[2] = {0, 0};
        for (uint32_t i = begin; i < end;) {
            const uint32_t key = m.sorted[i].sort;
            from[key] = i;
            while (++i < end && m.sorted[i].sort == key) {}
            to[key] = i;
            present[key >> 6] |= uint64_t(1) << (key & 63);
        }
        // Each run with the runs from its own on whose keys meet its.
        for (int w = 0; w < 2; ++w)
            for (uint64_t keys = present[w]; keys; keys &= keys - 1) {
                const uint32_t s = uint32_t(64 * w + __builtin_ctzll(keys));
                for (int v = w; v < 2; ++v) {
                    uint64_t meet = meetKeys_[s][v] & present[v];
                    if (v == w) meet &= ~uint64_t(0) << (s & 63);  // keys from s on
                    for (; meet; meet &= meet - 1) {
                        const uint32_t t = uint32_t(64 * v + __builtin_ctzll(meet));
                        PairRuns(m, from[s], to[s], from[t], to[t]);
                    }
                }
            }
        if (anyStatic)
            for (uint32_t i = begin; i < end; ++i)
                statics(m.boxes[m.sorted[i].box], m.sorted[i].cell, m.sorted[i].sort);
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
