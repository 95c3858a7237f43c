#include "engine/physics/SphereMeshCollision.h"

#include <BulletCollision/CollisionDispatch/btCollisionObjectWrapper.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>

#include <algorithm>

namespace engine::physics_internal {

namespace {

// The point of triangle (a, b, c) closest to p, and whether it lies inside the face (rather
// than on an edge or a corner). Real-Time Collision Detection, 5.1.5.
btVector3 ClosestOnTriangle(const btVector3& p, const btVector3& a, const btVector3& b, const btVector3& c,
                            bool& onFace) {
    onFace = false;
    btVector3 ab = b - a, ac = c - a, ap = p - a;
    btScalar d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0) return a;
    btVector3 bp = p - b;
    btScalar d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3) return b;
    btScalar vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    btVector3 cp = p - c;
    btScalar d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6) return c;
    btScalar vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    btScalar va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    btScalar sum = va + vb + vc;
    if (!(sum > 0)) return a;  // a degenerate triangle: any corner will do
    onFace = true;
    btScalar v = vb / sum, w = vc / sum;
    return a + ab * v + ac * w;
}

// Collects, in the mesh's space, the triangles near the sphere: the deepest contact of each
// kind. Face contacts win over edge and corner contacts, so a ball rolling over the inner
// edges of a surface keeps the surface's normal instead of bumping on the edges.
struct NearTriangles : btTriangleCallback {
    btVector3 center;
    btScalar reach = 0;  // radius + contact threshold

    struct Best {
        bool found = false;
        btScalar distance = 0;
        btVector3 point, normal;
        int part = 0, index = 0;
    };
    Best face, edge;

    void processTriangle(btVector3* t, int part, int index) override {
        bool onFace = false;
        btVector3 q = ClosestOnTriangle(center, t[0], t[1], t[2], onFace);
        btVector3 d = center - q;
        btScalar distance = d.length();
        if (distance > reach) return;
        Best& best = onFace ? face : edge;
        if (best.found && distance >= best.distance) return;
        btVector3 normal;
        if (distance > SIMD_EPSILON) {
            normal = d / distance;
        } else {
            normal = (t[1] - t[0]).cross(t[2] - t[0]);
            if (normal.length2() <= SIMD_EPSILON) return;
            normal.normalize();
        }
        best = {true, distance, q, normal, part, index};
    }
};

}  // namespace

SphereMeshAlgorithm::SphereMeshAlgorithm(const btCollisionAlgorithmConstructionInfo& ci,
                                         const btCollisionObjectWrapper* body0,
                                         const btCollisionObjectWrapper* body1, bool swapped)
    : btActivatingCollisionAlgorithm(ci, body0, body1), manifold_(ci.m_manifold), swapped_(swapped) {}

SphereMeshAlgorithm::~SphereMeshAlgorithm() {
    if (ownsManifold_ && manifold_) m_dispatcher->releaseManifold(manifold_);
}

void SphereMeshAlgorithm::processCollision(const btCollisionObjectWrapper* body0,
                                           const btCollisionObjectWrapper* body1, const btDispatcherInfo&,
                                           btManifoldResult* result) {
    const btCollisionObjectWrapper* sphereWrap = swapped_ ? body1 : body0;
    const btCollisionObjectWrapper* meshWrap = swapped_ ? body0 : body1;
    if (!manifold_) {
        // In the pair's own order, so the contact normals below keep their sense.
        manifold_ = m_dispatcher->getNewManifold(body0->getCollisionObject(), body1->getCollisionObject());
        ownsManifold_ = true;
    }
    result->setPersistentManifold(manifold_);

    auto* sphere = static_cast<const btSphereShape*>(sphereWrap->getCollisionShape());
    auto* mesh = static_cast<const btConcaveShape*>(meshWrap->getCollisionShape());
    const btTransform& meshPose = meshWrap->getWorldTransform();
    const btScalar radius = sphere->getRadius();

    NearTriangles near;
    near.center = meshPose.invXform(sphereWrap->getWorldTransform().getOrigin());
    near.reach = radius + manifold_->getContactBreakingThreshold();
    btVector3 extent(near.reach, near.reach, near.reach);
    mesh->processAllTriangles(&near, near.center - extent, near.center + extent);

    const NearTriangles::Best& hit = near.face.found ? near.face : near.edge;
    if (hit.found) {
        btVector3 normal = meshPose.getBasis() * hit.normal;  // from the mesh towards the ball
        btVector3 point = meshPose * hit.point;               // on the mesh
        btScalar depth = hit.distance - radius;
        // The result names the mesh's triangle by its own order of the pair; the point and
        // normal go by the manifold's (a compound hands its children over in either order).
        if (result->getBody0Internal() == meshWrap->getCollisionObject())
            result->setShapeIdentifiersA(hit.part, hit.index);
        else result->setShapeIdentifiersB(hit.part, hit.index);
        if (manifold_->getBody0() == sphereWrap->getCollisionObject())
            result->addContactPoint(normal, point, depth);
        else result->addContactPoint(-normal, point + normal * depth, depth);
    }
    if (ownsManifold_) result->refreshContactPoints();  // a shared one is its owner's to refresh
}

btScalar SphereMeshAlgorithm::calculateTimeOfImpact(btCollisionObject*, btCollisionObject*,
                                                    const btDispatcherInfo&, btManifoldResult*) {
    return 1;  // no continuous collision detection
}

void SphereMeshAlgorithm::getAllContactManifolds(btManifoldArray& manifolds) {
    if (ownsManifold_ && manifold_) manifolds.push_back(manifold_);
}

btCollisionAlgorithm* SphereMeshAlgorithm::CreateFunc::CreateCollisionAlgorithm(
    btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
    const btCollisionObjectWrapper* body1) {
    void* memory = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(SphereMeshAlgorithm));
    return new (memory) SphereMeshAlgorithm(ci, body0, body1, m_swapped);
}

void RegisterSphereMeshCollision(btCollisionDispatcher& dispatcher) {
    static SphereMeshAlgorithm::CreateFunc sphereFirst, meshFirst;
    meshFirst.m_swapped = true;
    dispatcher.registerCollisionCreateFunc(SPHERE_SHAPE_PROXYTYPE, TRIANGLE_MESH_SHAPE_PROXYTYPE,
                                           &sphereFirst);
    dispatcher.registerCollisionCreateFunc(TRIANGLE_MESH_SHAPE_PROXYTYPE, SPHERE_SHAPE_PROXYTYPE, &meshFirst);
}

}  // namespace engine::physics_internal
