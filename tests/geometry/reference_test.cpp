// Scene references: copies of a spawned source, render proxies and the
// scene-reference object with its rain.

#include "base/crt_rand.h"
#include "geometry/render_test_support.h"
#include "geometry/zp_go_reference.h"
#include "kernel/math/zp_frustum.h"
#include "kernel/zp_heap.h"

using namespace geometry_test;

namespace {

// Records where it is drawn and which pass it is asked for.
class Marker : public DrawnObject
{
public:
    using DrawnObject::DrawnObject;
    // Row 3 of the world matrix holds the translation, so each entry is the place the object had
    // at the moment of that draw, even if it is moved again afterwards.
    void Render() override
    {
        DrawnObject::Render();
        drawnAt.push_back(worldMatrix.GetRow(3));
    }
    void PrepareRenderPass(int32_t pass) override { passes.push_back(pass); }
    std::vector<Vector3> drawnAt;
    std::vector<int32_t> passes;
};

class References : public RenderTest
{
protected:
    void SetUp() override { ASSERT_TRUE(Start()); }
    // The cast is unchecked, so T has to be the class that is registered under className.
    template <class T>
    T& Make(const char* className, const char* objectName)
    {
        ZPUID id;
        EXPECT_TRUE(geometry->CreateObject(className, id, objectName)) << className;
        return static_cast<T&>(*ZPIGObject::FromUid(id));
    }
    // The fixture's owned list keeps the marker alive; moving the unique_ptr does not move the
    // object, so raw stays valid. Type 54 is created from a ready-made object passed in, which is
    // why the marker is built first and handed over.
    Marker& MakeMarker(const char* objectName)
    {
        auto marker = std::make_unique<Marker>(geometry.get());
        Marker* raw = marker.get();
        owned.push_back(std::move(marker));
        ZPUID id;
        EXPECT_TRUE(geometry->CreateObjectByType(id, 54, objectName, raw));
        raw->dwflags |= GOFLAG_VISIBLE;
        return *raw;
    }
};

TEST_F(References, TheClassesCarryTheirKindsAndFlags)
{
    EXPECT_EQ(Make<ZPGoRefSource>("ZPGoRefSource", "s").uid.kind, 95u);
    EXPECT_EQ(Make<ZPGoRefSource>("ZPGoRefSource", "s2").dwflags, 0u);
    EXPECT_EQ(Make<ZPGoRefCopy>("ZPGoRefCopy", "c").uid.kind, 96u);
    ZPGoRenderProxy& proxy = Make<ZPGoRenderProxy>("ZPGoRenderProxy", "p");
    EXPECT_EQ(proxy.uid.kind, 55u);
    EXPECT_EQ(proxy.plvl, 1024);
    EXPECT_TRUE(proxy.dwflags & (1u << 20));
    ZPGoReference& reference = Make<ZPGoReference>("ZPGoReference", "r");
    EXPECT_EQ(reference.uid.kind, 40u);
    EXPECT_EQ(reference.dropCount, 2000);
    EXPECT_STREQ(reference.GetEditorScrollName(3), "system\\tools\\scrollreference.rs");
}

TEST_F(References, ACopyWithAStaleSourceIsNeverSeenAndDrawsNothing)
{
    ZPGoRefSource& source = Make<ZPGoRefSource>("ZPGoRefSource", "source");
    Marker& member = MakeMarker("member");
    source.AttachChild(member.uid, false, 0);
    source.spawned.Add(member.uid);
    ZPGoRefCopy& copy = Make<ZPGoRefCopy>("ZPGoRefCopy", "copy");
    copy.source = source.uid;
    copy.SetPosition(Vector3(0.0f, 0.0f, 1.0f));
    Frustum& view = graphics->GetFrustum();
    // The copy must pass with a live source first, so that the later refusal can only come from
    // the source having gone.
    EXPECT_TRUE(copy.IsInFrustum(view));
    // The id comes from a real object that is deleted right after, so it is not null but no longer
    // leads to an object.
    const ZPUID stale = Make<ZPGoRefCopy>("ZPGoRefCopy", "gone").uid;
    geometry->DeleteObject(stale);
    copy.source = stale;
    EXPECT_FALSE(copy.IsInFrustum(view));
    copy.Render();
    EXPECT_EQ(member.draws, 0);
    // The source is still stale here: alwaysVisible decides before the source is looked at.
    copy.alwaysVisible = true;
    EXPECT_TRUE(copy.IsInFrustum(view));
}

TEST_F(References, TwoCopiesDrawTheSourceEachAtItsOwnPlace)
{
    ZPGoRefSource& source = Make<ZPGoRefSource>("ZPGoRefSource", "source");
    Marker& member = MakeMarker("member");
    source.AttachChild(member.uid, false, 0);
    member.SetPosition(Vector3(0.0f, 1.0f, 0.0f));
    source.spawned.Add(member.uid);
    // Spawning marks the tree as drawn through its copies only.
    const int32_t level = source.plvl;
    source.Spawn();
    // Spawning adds 11000 to the level the source had before, so a level of 5 would become 11005.
    EXPECT_EQ(source.plvl, level + 10000 + 1000);
    EXPECT_TRUE(member.renderBits & RENDER_ALWAYS_VISIBLE);
    ZPGoRefCopy& left = Make<ZPGoRefCopy>("ZPGoRefCopy", "left");
    ZPGoRefCopy& right = Make<ZPGoRefCopy>("ZPGoRefCopy", "right");
    left.source = right.source = source.uid;
    left.SetPosition(Vector3(-3.0f, 0.0f, 0.0f));
    right.SetPosition(Vector3(4.0f, 0.0f, 0.0f));
    graphics->Process(1);
    left.Render();
    right.Render();
    graphics->Process(2);
    ASSERT_EQ(member.drawnAt.size(), 2u);
    // The copy's place is added to the member's own offset: (-3, 0, 0) plus (0, 1, 0) gives (-3,
    // 1, 0). The entries stand in the order in which the copies were rendered.
    EXPECT_EQ(member.drawnAt[0], Vector3(-3.0f, 1.0f, 0.0f));
    EXPECT_EQ(member.drawnAt[1], Vector3(4.0f, 1.0f, 0.0f));
    // The source goes back to the origin in its update.
    source.Process();
    Vector3 p;
    EXPECT_EQ(source.GetPosition(p), Vector3());
}

TEST_F(References, AProxyDrawsItsTargetsPassInItsOwnGroup)
{
    Marker& target = MakeMarker("target");
    ZPGoRenderProxy& proxy = Make<ZPGoRenderProxy>("ZPGoRenderProxy", "proxy");
    proxy.pass = 3;
    proxy.target = target.uid;
    proxy.Render();
    // The proxy does not draw the target here; it hands its own pass number to the target's
    // PrepareRenderPass.
    EXPECT_EQ(target.passes, std::vector<int32_t>{3});
    // With a null target Render does nothing, so the count stays at the one pass recorded before.
    proxy.target = ZPUID();
    proxy.Render();
    EXPECT_EQ(target.passes.size(), 1u);
    // The proxy leaves the scene before the switch changes and joins again after it; the group is
    // read after joining, 1 when transparent and 0 when not.
    proxy.RemoveFromScene();
    proxy.transparent = true;
    proxy.AddToScene();
    EXPECT_EQ(proxy.renderGroup, 1u);
    proxy.RemoveFromScene();
    proxy.transparent = false;
    proxy.AddToScene();
    EXPECT_EQ(proxy.renderGroup, 0u);
    EXPECT_TRUE(proxy.IsInFrustum(graphics->GetFrustum()));
}

TEST_F(References, TheRainIsBuiltFromRandAndZeroDropsDrawNothing)
{
    // The drops take their numbers from crt_rand while the object is being created, so the seed
    // has to be set before Make. Setting the same seed again below replays the sequence.
    crt_srand(7);
    ZPGoReference& rain = Make<ZPGoReference>("ZPGoReference", "rain");
    ASSERT_NE(rain.vertexBuffer, nullptr);
    ASSERT_NE(rain.vertexShader, nullptr) << log.Text();
    void* data = nullptr;
    ASSERT_TRUE(SUCCEEDED(rain.vertexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY)));
    const auto* v = static_cast<const RainVertex*>(data);
    // The first drop from the known seed: x, z, then the length.
    crt_srand(7);
    // Maps 0..32767 onto -20..20: a 0 gives -20 and 32767 gives 20. Each call takes the next
    // number of the sequence, so x, z and length must be drawn in this order.
    const float x = float(crt_rand()) / 32767.0f * 40.0f - 20.0f;
    const float z = float(crt_rand()) / 32767.0f * 40.0f - 20.0f;
    const float length = float(crt_rand()) / 32767.0f * 0.7f;
    EXPECT_FLOAT_EQ(v[0].x, x);
    EXPECT_FLOAT_EQ(v[0].z, z);
    EXPECT_FLOAT_EQ(v[0].y, 12.0f);
    // A drop is a pair of vertices, the upper at 12 and the lower one drop length beneath it. The
    // 0.3 is added to the random 0..0.7, so the lower end lies between 11.7 and 11.
    EXPECT_FLOAT_EQ(v[1].y, 12.0f - (length + 0.3f));
    EXPECT_EQ(v[0].colour, 0u);
    // The streak fades: the upper end has alpha 0 and the lower end 127 of 255.
    EXPECT_EQ(v[1].colour >> 24, 127u);
    EXPECT_FLOAT_EQ(v[0].offset, -0.03f);
    EXPECT_FLOAT_EQ(v[1].offset, 0.03f);
    EXPECT_EQ(v[0].phase, v[1].phase);
    // 2000 drops with two vertices each make 4000.
    for (int i = 0; i < 4000; ++i)
    {
        EXPECT_GE(v[i].speed, 0.3f);
        EXPECT_LE(v[i].speed, 1.0f);
    }
    // The buffer has to be unlocked before Render draws from it.
    rain.vertexBuffer->Unlock();
    graphics->Process(1);
    rain.Render();
    EXPECT_EQ(rain.drawCount, 1u);
    rain.dropCount = 0;
    rain.BuildDrops();
    // Rebuilding with no drops leaves no buffer behind, and Render then has to cope with the null
    // pointer without counting a draw.
    EXPECT_EQ(rain.vertexBuffer, nullptr);
    rain.Render();
    graphics->Process(2);
    EXPECT_EQ(rain.drawCount, 1u);
}

} // namespace
