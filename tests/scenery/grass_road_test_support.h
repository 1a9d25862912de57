#pragma once
// Helpers of the grass, road and junction tests: the null-device graphics
// and geometry services, a scene to read blocks through, and an editor host
// whose clicks, picks and ground are set by the test (the ground is the plane
// y = groundY, owned by a drawn object; a ray straight down meets it).

#include "geometry/render_test_support.h"
#include "kernel/zp_globals.h"
#include "objects/scenery/zp_go_grass.h"
#include "objects/scenery/zp_go_road.h"
#include "objects/scenery/zp_go_roadfork.h"
#include "objects/scenery/zp_scenery_edit.h"
#include "scene/zp_scene.h"
#include "scenery_test_support.h"

#include <memory>
#include <string>

namespace scenery_test {

class FakeSceneryHost : public SceneryEditHost
{
public:
    int32_t ClickState(int32_t) override { return clickState; }
    bool WindowUnderCursor() override { return overWindow; }
    bool PickUnderCursor(Vector3& out, ZPUID* hitObject) override
    {
        ++picks;
        if (hitObject)
            *hitObject = pickHits ? pickObject : ZPUID();
        if (!pickHits)
            return false;
        out = pickPoint;
        return true;
    }
    float RootPickByRay(ZPUID& hitObject, const Vector3& start, const Vector3& end) override
    {
        ++rays;
        hitObject = ZPUID();
        if (!groundHits || start.y < groundY || end.y > groundY)
            return -1.0f;
        hitObject = ground;
        return start.y - groundY;
    }
    bool TerrainHeightAt(const ZPUID&, const Vector3&, float&) override { return false; }
    void SetSelectionEnabled(bool on) override { selectionEnabled = on; }
    void RefreshEditor() override { ++refreshes; }

    int32_t clickState = 0;
    bool overWindow = false;
    bool pickHits = true;
    Vector3 pickPoint{0.0f, 0.0f, 0.0f};
    ZPUID pickObject;
    bool groundHits = true;
    float groundY = 0.0f;
    ZPUID ground;
    int32_t rays = 0;
    int32_t picks = 0;
    int32_t refreshes = 0;
    bool selectionEnabled = true;
};

class GrassRoadTest : public geometry_test::RenderTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start());
        SceneryEditHost::Set(&host);
        host.ground = MakeDrawn("ground");
        RoadPickEnabled = 1;
    }
    void TearDown() override
    {
        SceneryEditHost::Set(nullptr);
        RoadPickEnabled = 1;
        scene.reset();
    }

    template <class T>
    T* Make(int32_t type)
    {
        ZPUID id;
        if (!geometry->CreateObjectByType(id, type, nullptr, nullptr))
            return nullptr;
        return dynamic_cast<T*>(ZPIGObject::FromUid(id));
    }
    ZPGoGrass* MakeGrass() { return Make<ZPGoGrass>(16); }
    ZPGoRoad* MakeRoad() { return Make<ZPGoRoad>(21); }
    ZPGoRoadFork* MakeFork() { return Make<ZPGoRoadFork>(22); }

    // Scene text read through a started scene; the object of that name.
    ZPIGObject* Load(const std::string& text, const char* objectName)
    {
        if (!scene)
        {
            scene = std::make_unique<ZP_SCENE>();
            EXPECT_TRUE(scene->Start());
        }
        EXPECT_TRUE(scene->LoadSceneText(text.c_str(), int32_t(text.size()), "t.scene")) << text;
        ZPUID id;
        scene->FindObject(id, objectName, ZPUID());
        return ZPIGObject::FromUid(id);
    }
    static std::string Written(ZPIGObject& object)
    {
        char* buffer = nullptr;
        uint32_t length = 0;
        EXPECT_TRUE(object.WriteToScript(buffer, length, nullptr));
        std::string text(buffer ? buffer : "", length);
        MemFree(buffer);
        return text;
    }

    FakeSceneryHost host;
    std::unique_ptr<ZP_SCENE> scene;
};

} // namespace scenery_test
