#pragma once
// Internal to engine/physics: a ball against a triangle mesh in one pass over the mesh's
// tree, taking the closest face contact (or, off every face, the closest edge or corner).
// Bullet's general path builds a convex pair for every nearby triangle and then corrects
// the normals at inner edges afterwards; riders on the road make this pair every step.

#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCollisionCreateFunc.h>
#include <btBulletDynamicsCommon.h>

namespace engine::physics_internal {

class SphereMeshAlgorithm : public btActivatingCollisionAlgorithm {
public:
    SphereMeshAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* body0,
                        const btCollisionObjectWrapper* body1, bool swapped);
    ~SphereMeshAlgorithm() override;

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& info, btManifoldResult* result) override;
    btScalar calculateTimeOfImpact(btCollisionObject* body0, btCollisionObject* body1,
                                   const btDispatcherInfo& info, btManifoldResult* result) override;
    void getAllContactManifolds(btManifoldArray& manifolds) override;

    struct CreateFunc : btCollisionAlgorithmCreateFunc {
        btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                       const btCollisionObjectWrapper* body0,
                                                       const btCollisionObjectWrapper* body1) override;
    };

private:
    btPersistentManifold* manifold_ = nullptr;  // a compound's shared one, or ours
    bool ownsManifold_ = false;
    bool swapped_;  // body0 is the mesh
};

// Makes the dispatcher use SphereMeshAlgorithm for balls against triangle meshes.
void RegisterSphereMeshCollision(btCollisionDispatcher& dispatcher);

}  // namespace engine::physics_internal
