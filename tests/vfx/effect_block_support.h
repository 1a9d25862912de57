#pragma once
// A scene on the headless render service for the effect block tests: blocks
// loaded from text, found by name, and written back.

#include "geometry/render_test_support.h"

#include "Headers/zp_igobject.h"
#include "kernel/zp_heap.h"
#include "scene/zp_scene.h"

#include <gtest/gtest.h>

#include <string>

namespace effect_block_test {

class EffectBlockTest : public geometry_test::RenderTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(scene.Start());
    }
    void TearDown() override { scene.Shutdown(); }

    bool LoadText(const std::string& text) { return scene.LoadSceneText(text.c_str(), int32_t(text.size()), "x.scene"); }
    ZPIGObject* Find(const char* objectName)
    {
        ZPUID id;
        scene.FindObject(id, objectName, ZPUID());
        return ZPIGObject::FromUid(id);
    }
    ZPIGObject* Load(const std::string& text, const char* objectName)
    {
        EXPECT_TRUE(LoadText(text)) << text;
        return Find(objectName);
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
    // The text without its uid lines (new ids on every load).
    static std::string WithoutUid(std::string text)
    {
        for (size_t at = text.find("\tuid "); at != std::string::npos; at = text.find("\tuid ", at))
            text.erase(at, text.find('\n', at) + 1 - at);
        return text;
    }

    ZP_SCENE scene;
};

} // namespace effect_block_test
