// What the device service does to the geometry service through its link:
// device loss and restore around a reset, and the post-processing switches.

#include "graphics/graphics_test_support.h"

using namespace graphics_test;

namespace {

// Stands for the geometry service in this program, found by its class name.
class LinkedGeometry : public ZP_MEL_SERVICE
{
public:
    uint32_t GetFlags() override { return 25; }
    uint8_t postProcess = 0;
    uint8_t blur = 0;
};
ZP_MEL_REGISTER_CLASS(LinkedGeometry, "ZP_GEOMETRY");

std::vector<std::string>* s_calls = nullptr;

void Lost(ZP_MEL_OBJECT*)
{
    s_calls->push_back("geometry lost");
}
void Restored(ZP_MEL_OBJECT*)
{
    s_calls->push_back("geometry restored");
}
uint8_t* PostProcessSwitch(ZP_MEL_OBJECT* geometry)
{
    return &static_cast<LinkedGeometry*>(geometry)->postProcess;
}
uint8_t* BlurSwitch(ZP_MEL_OBJECT* geometry)
{
    return &static_cast<LinkedGeometry*>(geometry)->blur;
}

class GeometryLink : public GraphicsTest
{
protected:
    GeometryLink()
    {
        s_calls = &calls;
        const GeometryDeviceLink link = {Lost, Restored, PostProcessSwitch, BlurSwitch};
        SetGeometryDeviceLink(&link);
        geometry = static_cast<LinkedGeometry*>(kernel.GetService("ZP_GEOMETRY"));
    }
    ~GeometryLink() override
    {
        SetGeometryDeviceLink(nullptr);
        s_calls = nullptr;
    }

    std::vector<std::string> calls;
    LinkedGeometry* geometry = nullptr;
    // Only whether it is set matters to the device service.
    ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, reinterpret_cast<ZP_GEOMETRY*>(uintptr_t(1))};
};

} // namespace

TEST_F(GeometryLink, ResetReleasesAndRestoresTheGeometryAroundTheDeviceReset)
{
    ASSERT_NE(geometry, nullptr);
    ASSERT_TRUE(StartService());
    device->calls.clear();
    graphics->RequestResolutionChange();
    graphics->Process(1);
    graphics->Process(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"geometry lost", "geometry restored"}));
    EXPECT_EQ(device->Count("Reset"), 1u);
}

TEST_F(GeometryLink, PostProcessingSwitchesReachTheGeometryExceptGlow)
{
    ASSERT_TRUE(StartService());
    GLOBALSETTINGS settings(graphics->GetRenderParamsRef());
    settings.postProcess = 1;
    settings.postProcessBlur = 1;
    settings.postProcessGlow = 1;
    graphics->SetRenderParams(settings, false);
    EXPECT_EQ(geometry->postProcess, 1);
    EXPECT_EQ(geometry->blur, 1);
    EXPECT_EQ(graphics->GetRenderParamsRef().postProcessGlow, 1);
    settings.postProcessBlur = 0;
    graphics->SetRenderParams(settings, false);
    EXPECT_EQ(geometry->blur, 0);
}
