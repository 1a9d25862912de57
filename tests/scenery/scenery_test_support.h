#pragma once
// Helpers of the scenery tests: a world with a kernel, the sound service on
// the recording back end (as g_soundService), the geometry service and a
// started scene; blocks read through the scene.

#include "geometry/zp_geometry.h"
#include "objects/scenery/zp_go_sound.h"
#include "scene/zp_scene.h"
#include "sound/sound_test_support.h"
#include "sound/zp_alias_sound.h"

#include <memory>
#include <string>

namespace scenery_test {

class SceneryWorld : public sound_test::SoundFixture
{
protected:
    void SetUp() override
    {
        Start();
        useService = std::make_unique<ScopedGlobal<SoundService>>(g_soundService, service.get());
        geometry = std::make_unique<ZP_GEOMETRY>();
        useGeometry = std::make_unique<ScopedGlobal<ZP_GEOMETRY>>(g_geometry, geometry.get());
        scene = std::make_unique<ZP_SCENE>();
        ASSERT_TRUE(scene->Start());
    }
    void TearDown() override
    {
        ZPGoSound::SetEditHost(nullptr);
        if (scene)
            scene->Shutdown();
        scene.reset();
        useGeometry.reset();
        geometry.reset();
        useService.reset();
    }

    // Reads scene text; the emitter of that name, or null.
    ZPGoSound* Load(const std::string& text, const char* emitterName)
    {
        EXPECT_TRUE(scene->LoadSceneText(text.c_str(), int32_t(text.size()), "t.scene")) << text;
        return Find(emitterName);
    }
    // One emitter block of the given lines.
    ZPGoSound* LoadBlock(const std::string& lines, const char* emitterName = "e")
    {
        return Load(std::string("goclass \"ZPGoSound\" \"") + emitterName + "\" \n{\n" + lines + "}\n", emitterName);
    }
    ZPGoSound* Find(const char* emitterName)
    {
        ZPUID id;
        scene->FindObject(id, emitterName, ZPUID());
        ZPIGObject* object = ZPIGObject::FromUid(id);
        return object ? static_cast<ZPGoSound*>(object->GetInterface("gosound")) : nullptr;
    }
    // A new emitter in the scene (type 11 of the geometry service's factory).
    ZPGoSound* Make(const char* emitterName = "made")
    {
        ZPUID id;
        EXPECT_TRUE(scene->CreateObjectByType(id, 11, emitterName));
        ZPIGObject* object = ZPIGObject::FromUid(id);
        return object ? static_cast<ZPGoSound*>(object->GetInterface("gosound")) : nullptr;
    }
    static std::string Written(ZPGoSound& emitter)
    {
        char* buffer = nullptr;
        uint32_t length = 0;
        EXPECT_TRUE(emitter.WriteToScript(buffer, length, nullptr));
        std::string text(buffer ? buffer : "", length);
        MemFree(buffer);
        return text;
    }

    std::unique_ptr<ScopedGlobal<SoundService>> useService;
    std::unique_ptr<ZP_GEOMETRY> geometry;
    std::unique_ptr<ScopedGlobal<ZP_GEOMETRY>> useGeometry;
    std::unique_ptr<ZP_SCENE> scene;
};

inline bool Close(const Vector3& a, const Vector3& b, float tolerance = 1e-3f)
{
    return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

inline std::string Text(const Vector3& v)
{
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) + ")";
}

} // namespace scenery_test
