/*
 * Lets the geometry service and the mesh parts use skeletons through plain function pointers. Ids
 * are resolved by FindSkeleton, the small adapters turn a missing skeleton into -1, null, an empty
 * id or false, and one static object registers the adapters at start-up.
 */
#include "objects/model/zp_skeleton_interface.h"

#include "geometry/zp_geometry.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "mesh/zp_rc_mesh_splitter.h"

SkeletonInterface::SkeletonInterface() = default;
SkeletonInterface::~SkeletonInterface() = default;

SkeletonInterface* FindSkeleton(const ZPUID& id)
{
    // The kernel must confirm the id before it is resolved; the cast below then gives null for an
    // object that is no skeleton.
    if (id.kind != SKELETON_KIND || !g_kernel || !g_kernel->IsObjectValid(id))
        return nullptr;
    return dynamic_cast<SkeletonInterface*>(ZPIGObject::FromUid(id));
}

namespace {

int32_t FindSkeletonBone(const ZPUID& skeleton, const char* name)
{
    SkeletonInterface* bones = FindSkeleton(skeleton);
    return bones ? bones->FindBone(name) : -1;
}

const char* SkeletonStateDefinitionName(const ZPUID& skeleton)
{
    SkeletonInterface* bones = FindSkeleton(skeleton);
    return bones ? bones->GetStateDefinitionName() : nullptr;
}

// Asks the geometry service instead of the skeleton directly; without a service the answer is -1.
int32_t GeometryBoneLookup(const ZPUID& skeleton, const char* name)
{
    return g_geometry ? g_geometry->FindBone(skeleton, name) : -1;
}

ZPUID SkeletonId(SkeletonInterface* skeleton)
{
    return skeleton ? skeleton->uid : ZPUID();
}

bool SkeletonWorldMatrix(SkeletonInterface* skeleton, Matrix4& out)
{
    if (!skeleton)
        return false;
    out = *skeleton->GetWorldMatrix();
    return true;
}

bool SkeletonBoneMatrix(SkeletonInterface* skeleton, int32_t bone, Matrix4& out)
{
    return skeleton && skeleton->GetBoneMatrix(bone, out, false);
}

// The geometry service and the mesh parts reach skeletons through these.
struct SkeletonHooks
{
    // Runs during static initialisation, so it only hands over function addresses. The kernel and
    // geometry globals are consulted later, when a hook is called.
    SkeletonHooks()
    {
        ZP_GEOMETRY::SetSkeletonBoneFinder(&FindSkeletonBone);
        MeshSkeletonHooks hooks;
        hooks.geometryFindBone = &GeometryBoneLookup;
        hooks.stateDefinitionName = &SkeletonStateDefinitionName;
        hooks.skeletonFindBone = &FindSkeletonBone;
        hooks.findSkeleton = &FindSkeleton;
        hooks.skeletonId = &SkeletonId;
        hooks.worldMatrix = &SkeletonWorldMatrix;
        hooks.boneMatrix = &SkeletonBoneMatrix;
        SetMeshSkeletonHooks(hooks);
    }
} s_skeletonHooks;

} // namespace
