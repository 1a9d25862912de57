// The crowd of instanced models on the null device: the sample flag model
// expanded into twenty copies per frame, the instances' clocks and the draws
// of up to twenty same-frame instances.
#include "geometry/render_test_support.h"

#include "base/crt_rand.h"
#include "objects/scenery/zp_go_crowd.h"

#include <string>
#include <vector>

using namespace geometry_test;

namespace {

constexpr const char* kModel = "Resources\\Models\\Flag\\flag.mdl";
constexpr const char* kFrames = "Resources\\Models\\Flag\\flag.vfr";

class Crowd : public RenderTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start());
        ZPUID id;
        ASSERT_TRUE(geometry->CreateObject("ZPGoCrowd", id, nullptr));
        crowd = dynamic_cast<ZPGoCrowd*>(ZPIGObject::FromUid(id));
        ASSERT_NE(crowd, nullptr);
    }

    ZPUID LoadedGroup(const char* name = "flags")
    {
        const ZPUID group = crowd->CreateGroup(name);
        EXPECT_TRUE(crowd->LoadGroupModel(group, 0, kModel, kFrames));
        return group;
    }

    ZPGoCrowd* crowd = nullptr;
};

TEST_F(Crowd, TheModelIsExpandedIntoTwentyCopiesPerFrame)
{
    const ZPUID group = LoadedGroup();
    CrowdGroup* g = crowd->GetGroup(group);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->models.size(), 1u);
    const CrowdModel& model = *g->models[0];
    EXPECT_EQ(model.frameCount, 10u);
    EXPECT_EQ(model.vertexCount, 45u);
    EXPECT_EQ(model.triangleCount, 64u);
    EXPECT_EQ(model.frameRate, 5.0f);
    ASSERT_EQ(model.frames.size(), 10u);
    for (const auto& pair : model.frames)
    {
        ASSERT_NE(pair.first, nullptr);
        ASSERT_NE(pair.second, nullptr);
    }
    EXPECT_NE(model.indexBuffer, nullptr);
    EXPECT_NEAR(crowd->GetGroupRadius(group), 2.236f, 1e-3f);
    // Both effects keep the instance matrices at one register.
    ASSERT_NE(g->shader, nullptr);
    ASSERT_NE(g->shadowShader, nullptr);
    EXPECT_EQ(graphics->GetShaderConstantRegister(g->shader, "mWorldArrayTranspose"), 100);
    EXPECT_EQ(graphics->GetShaderConstantRegister(g->shadowShader, "mWorldArrayTranspose"), 100);
    EXPECT_EQ(graphics->GetShaderConstantRegister(g->shader, "mViewProjTranspose"), 11);
    // Copy j's vertices carry j in their blend indices; its indices are
    // moved by j x the vertex count.
    void* data = nullptr;
    ASSERT_EQ(model.frames[0].first->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (uint32_t j : {0u, 7u, 19u})
    {
        const uint8_t* v = bytes + (j * 45 + 3) * 36;
        EXPECT_EQ(v[12], j);
        EXPECT_EQ(v[15], j);
    }
    model.frames[0].first->Unlock();
    ASSERT_EQ(model.indexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const auto* indices = static_cast<const uint32_t*>(data);
    EXPECT_EQ(indices[64 * 3 * 19], indices[0] + 19 * 45);
    model.indexBuffer->Unlock();
    // Missing files leave the group without a model.
    const ZPUID other = crowd->CreateGroup("none");
    EXPECT_FALSE(crowd->LoadGroupModel(other, 0, "Resources\\missing.mdl", kFrames));
    EXPECT_FALSE(crowd->LoadGroupModel(other, 0, kModel, "Resources\\missing.vfr"));
    EXPECT_TRUE(crowd->GetGroup(other)->models.empty());
    EXPECT_FALSE(crowd->LoadGroupModel(ZPUID(), 0, kModel, kFrames));
}

TEST_F(Crowd, SameFrameInstancesAreDrawnTwentyAtATime)
{
    const ZPUID group = LoadedGroup();
    CrowdGroup* g = crowd->GetGroup(group);
    const struct
    {
        uint32_t instances;
        uint32_t draws;
    } cases[] = {{1, 1}, {20, 1}, {21, 2}, {45, 3}};
    for (const auto& c : cases)
    {
        while (g->instances.size() < c.instances)
            crowd->AddInstance(group);
        for (auto& instance : g->instances)
            instance->time = 0.0f;
        crowd->Advance(0.0f);
        const uint32_t before = g_drawCounters[1];
        crowd->Render();
        EXPECT_EQ(crowd->lastDraws, c.draws) << c.instances;
        EXPECT_EQ(crowd->lastInstancesDrawn, c.instances);
        EXPECT_EQ(g_drawCounters[1] - before, c.draws);
    }
    // On two frames: each frame's instances are batched apart.
    for (size_t i = 0; i < g->instances.size(); ++i)
        g->instances[i]->time = i < 25 ? 0.0f : 0.25f;
    crowd->Advance(0.0f);
    crowd->Render();
    EXPECT_EQ(crowd->lastDraws, 3u) << "25 on frame 0 (20 + 5), 20 on frame 1";
}

TEST_F(Crowd, ClocksAdvanceAndRestartAtZero)
{
    const ZPUID group = LoadedGroup();
    const ZPUID id = crowd->AddInstance(group);
    CrowdInstance* instance = crowd->GetInstance(id);
    ASSERT_NE(instance, nullptr);
    EXPECT_GE(instance->time, 0.0f);
    EXPECT_LE(instance->time, 2.0f) << "within the 10 frames at 5 per second";
    instance->time = 0.0f;
    crowd->SetInstanceSpeed(id, 2.0f);
    crowd->Advance(0.35f);
    EXPECT_FLOAT_EQ(instance->time, 0.7f);
    EXPECT_EQ(instance->frame, 3u);
    EXPECT_NEAR(instance->blend, 0.5f, 1e-4f);
    // The loop is 2 seconds long: past it the clock restarts at 0, not at
    // the remainder.
    instance->time = 1.9f;
    crowd->Advance(0.1f);
    EXPECT_EQ(instance->time, 0.0f);
    EXPECT_EQ(instance->frame, 0u);
    EXPECT_EQ(instance->blend, 0.0f);
    Matrix4 m;
    m(3, 0) = 4.0f;
    crowd->SetInstanceMatrix(id, m);
    EXPECT_EQ(instance->world(3, 0), 4.0f);
    crowd->RemoveInstance(id);
    EXPECT_EQ(crowd->GetInstance(id), nullptr);
    crowd->SetInstanceSpeed(id, 3.0f);
    crowd->RemoveInstance(id);
}

TEST_F(Crowd, GroupsAndInstancesBeforeAnyModel)
{
    const ZPUID group = crowd->CreateGroup("Walkers");
    EXPECT_EQ(crowd->FindGroup("Walkers"), group);
    EXPECT_TRUE(crowd->FindGroup("walkers").IsNull()) << "names are compared with case";
    EXPECT_TRUE(crowd->FindGroup("other").IsNull());
    EXPECT_EQ(crowd->GetGroupRadius(ZPUID()), 0.0f);
    EXPECT_TRUE(crowd->AddInstance(ZPUID()).IsNull());
    const ZPUID early = crowd->AddInstance(group);
    ASSERT_NE(crowd->GetInstance(early), nullptr);
    EXPECT_EQ(crowd->GetInstance(early)->model, nullptr);
    // An instance's id is no group id.
    EXPECT_EQ(crowd->GetGroup(early), nullptr);
    crowd->Render();
    EXPECT_EQ(crowd->lastDraws, 0u) << "a group without a model draws nothing";
    ASSERT_TRUE(crowd->LoadGroupModel(group, 0, kModel, kFrames));
    crowd->Advance(0.0f);
    EXPECT_NE(crowd->GetInstance(early)->model, nullptr) << "the model is given at the next step";
    crowd->Render();
    EXPECT_EQ(crowd->lastDraws, 1u);
}

} // namespace
