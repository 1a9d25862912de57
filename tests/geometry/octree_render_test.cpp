// The octree scene object in the geometry service's passes: its debug mesh is
// drawn in the scene, never in the water's mirrored scene, even when the
// octree is in the reflection set.

#include "geometry/render_test_support.h"
#include "kernel/math/zp_matrix.h"

#include <algorithm>

using namespace geometry_test;

namespace {

class OctreeRender : public RenderTest
{
protected:
    void SetUp() override { ASSERT_TRUE(Start()); }
};

} // namespace

TEST_F(OctreeRender, TheDebugMeshIsDrawnOutsideTheReflectionOnly)
{
    ZPUID id;
    ASSERT_TRUE(geometry->CreateObjectByType(id, 13, "octree", nullptr));
    ZPIGObject& octree = *ZPIGObject::FromUid(id);
    octree.dwflags |= GOFLAG_VISIBLE;
    octree.SetInReflectionSet(true, false);
    octree.SetPosition(Vector3(1.0f, 2.0f, 3.0f));
    graphics->traceTechniques = true;
    for (bool reflection : {false, true})
    {
        const char* pass = reflection ? "in the reflection" : "in the scene";
        RenderTrace().clear();
        graphics->SetWorldMatrix(IdentityMatrixStatic());
        geometry->renderingReflection = reflection ? 1 : 0;
        geometry->NextFrame();
        geometry->RenderObject(id, false, -1, true, false, false, false);
        geometry->renderingReflection = 0;
        const bool drawn =
            std::find(RenderTrace().begin(), RenderTrace().end(), "begin sysfont") != RenderTrace().end();
        EXPECT_EQ(drawn, !reflection) << pass;
        // The octree's place is the world matrix of its draw only.
        const Matrix4& world = graphics->GetWorldMatrix();
        EXPECT_EQ(world(3, 0), reflection ? 0.0f : 1.0f) << pass;
        EXPECT_EQ(world(3, 2), reflection ? 0.0f : 3.0f) << pass;
    }
}
