// A warm frame of a loaded scene on the null device: after a few frames to
// warm up, the geometry service's frame allocates nothing and looks no
// technique up by name, with groups fading, transparent meshes and contours
// drawn every frame.

#include "geometry/render_test_support.h"
#include "objects/model/zp_go_cameratrack.h"
#include "objects/model/zp_go_mesh.h"
#include "scene/zp_scene.h"
#include "support/block_counter.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace geometry_test;

namespace {

// Counts the lookups of techniques by name: FindTechnique and the named
// forms of BeginTechnique and EndTechnique.
class NameCountingGraphics : public TraceGraphics
{
public:
    int32_t FindTechnique(const char* name) override
    {
        ++byName;
        return TraceGraphics::FindTechnique(name);
    }
    int32_t BeginTechnique(const char* name, int32_t id) override
    {
        if (name)
            ++byName;
        return TraceGraphics::BeginTechnique(name, id);
    }
    int32_t EndTechnique(const char* name, int32_t id) override
    {
        if (name)
            ++byName;
        return TraceGraphics::EndTechnique(name, id);
    }
    int32_t byName = 0;
};

class WarmFrame : public RenderTest
{
protected:
    void SetUp() override
    {
        counting = StartWith<NameCountingGraphics>();
        ASSERT_NE(counting, nullptr);
        SetCamera(Vector3(0.0f, 3.0f, 6.0f), Vector3(0.0f, 0.5f, 0.0f));
        scene = std::make_unique<ZP_SCENE>();
        ASSERT_TRUE(scene->Start());
    }
    void TearDown() override { scene.reset(); }

    ZPUID Find(const char* objectName)
    {
        ZPUID id;
        scene->FindObject(id, objectName, ZPUID());
        EXPECT_NE(ZPIGObject::FromUid(id), nullptr) << objectName;
        return id;
    }
    // Frames with the contours asked for again on each, as the game does;
    // the blocks handed out during the geometry service's step are added to
    // blocks.
    void Frames(int32_t count, const std::vector<ZPUID>& contoured, uint64_t* blocks = nullptr)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            graphics->Process(1);
            {
                BlockCounter counter;
                for (const ZPUID& id : contoured)
                    geometry->AddContour(id, 0xFFFF8000u);
                geometry->Process(4);
                if (blocks)
                    *blocks += counter.Count();
            }
            graphics->Process(2);
        }
    }

    // Whole frames: the graphics service's begin, the geometry service's
    // step and the graphics service's end with its present; the blocks
    // handed out during all three are added to blocks.
    void WholeFrames(int32_t count, uint64_t* blocks = nullptr)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            BlockCounter counter;
            graphics->Process(1);
            geometry->Process(4);
            graphics->Process(2);
            if (blocks)
                *blocks += counter.Count();
        }
    }

    // Ids the kernel issues (textures and their Direct3D textures) resolve
    // in the kernel's own table, as in the game: with the fixture's separate
    // table every texture looked dead and was read again on every bind.
    ScopedGlobal<ObjectRegistry> useKernelIds{g_objectRegistry, &kernel.GetObjectRegistry()};
    NameCountingGraphics* counting = nullptr;
    std::unique_ptr<ZP_SCENE> scene;
};

TEST_F(WarmFrame, AWarmFrameOfALoadedSceneAllocatesNothingAndLooksNothingUpByName)
{
    // The sample scene's render parameters carry attributes of their own;
    // its group "keeps" is drawn as a group faded by its opacity, and one of
    // its members is outlined by a contour every frame.
    ASSERT_TRUE(scene->LoadScene("Resources\\Scenes\\groups.scene")) << log.Text();
    ASSERT_GT(graphics->GetRenderParamsRef().attributes.GetCount(), 0);
    ZPIGObject::FromUid(Find("keeps"))->SetOpacity(0.5f);
    const std::vector<ZPUID> contoured = {Find("east keep")};
    // The null device's trace would allocate its own lines.
    Controls()->SetTraceEnabled(false);
    Frames(3, contoured);

    counting->byName = 0;
    uint64_t blocks = 0;
    Frames(3, contoured, &blocks);
    EXPECT_EQ(blocks, 0u);
    EXPECT_EQ(counting->byName, 0);
}

TEST_F(WarmFrame, AWholeWarmFrameOfAMeshSceneAllocatesNothing)
{
    // The sample props scene: textured crates with two materials each, one
    // of them of a level of detail by distance, one drawn transparent
    // through a block shader, a group of stacked crates.
    ASSERT_TRUE(scene->LoadScene("Resources\\Scenes\\props.scene")) << log.Text();
    Controls()->SetTraceEnabled(false);
    WholeFrames(3);
    const int32_t drawsBefore = int32_t(Controls()->DrawCalls());

    counting->byName = 0;
    uint64_t blocks = 0;
    WholeFrames(3, &blocks);
    EXPECT_EQ(blocks, 0u);
    EXPECT_EQ(counting->byName, 0);
    EXPECT_GT(int32_t(Controls()->DrawCalls()), drawsBefore) << "the crates were drawn";
}

TEST_F(WarmFrame, OnlyObjectsWithBoxesHaveAScreenRectangle)
{
    // A contoured object is measured by the boxes of its meshes; a locator
    // has none, and gives no rectangle rather than one of unbounded numbers.
    ASSERT_TRUE(scene->LoadScene("Resources\\Scenes\\props.scene")) << log.Text();
    RECT screen;
    graphics->GetScreenRect(screen);
    RECT rect{};
    ASSERT_TRUE(geometry->GetObjectScreenRect(Find("crate"), rect));
    EXPECT_LT(rect.left, rect.right);
    EXPECT_LT(rect.top, rect.bottom);
    EXPECT_GT(rect.right, screen.left);
    EXPECT_LT(rect.left, screen.right);
    rect = RECT{1, 2, 3, 4};
    EXPECT_FALSE(geometry->GetObjectScreenRect(Find("center"), rect));
    EXPECT_EQ(rect.left, 1);
    EXPECT_EQ(rect.bottom, 4);
}

// A camera track that counts how it is asked for its interface and how often
// it is advanced.
class CountingTrack : public ZPCameraTrack
{
public:
    explicit CountingTrack(ZP_GEOMETRY* owner) : ZPCameraTrack(owner) {}
    void* GetInterface(const char* interfaceName) override
    {
        if (interfaceName && std::string(interfaceName) == CAMERA_TRACK_INTERFACE)
            ++askedByName;
        return ZPCameraTrack::GetInterface(interfaceName);
    }
    void ApplyToView(float timeStep) override
    {
        ++advanced;
        ZPCameraTrack::ApplyToView(timeStep);
    }
    int32_t askedByName = 0;
    int32_t advanced = 0;
};

TEST_F(WarmFrame, CameraTracksAreAdvancedWithoutAskingForTheirInterfaceByName)
{
    auto* track = new CountingTrack(geometry.get());
    ZPUID id;
    ASSERT_TRUE(geometry->CreateObjectByType(id, 54, "counted track", track));
    geometry->cameraTracks.Add(id, true);
    Frames(2, {});
    EXPECT_EQ(track->advanced, 2);
    EXPECT_EQ(track->askedByName, 0);
    geometry->cameraTracks.Remove(id, true);
    geometry->DeleteObject(id);
    delete track;
}

} // namespace
