#include "objects/model/zp_skeleton_interface.h"

#include "geometry/zp_geometry.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "mesh/zp_rc_mesh_splitter.h"

SkeletonInterface::SkeletonInterface() = default;
SkeletonInterface::~SkeletonInterface() = default;

SkeletonInterface* FindSkeleton(const ZPUID& id)
{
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

int32_t GeometryBoneLookup(const ZPUID& skeleton, const char* name)
{
    return g_geometry ? g_geometry->FindBone(skeleton, name) : -1;
}

// The geometry service and the mesh parts reach skeletons through these.
struct SkeletonHooks
{
    SkeletonHooks()
    {
        ZP_GEOMETRY::SetSkeletonBoneFinder(&FindSkeletonBone);
        SetMeshSkeletonHooks({&GeometryBoneLookup, &SkeletonStateDefinitionName, &FindSkeletonBone});
    }
} s_skeletonHooks;

} // namespace
