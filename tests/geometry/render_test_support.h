#pragma once
// The geometry service over a graphics service on the null back end, in the
// sample data's program folder (the technique files): one trace that the
// graphics service's clip-plane calls and the test objects' draws write to in
// order, and small scene-object classes that record their draws.

#include "files/zp_io_service.h"
#include "geometry/zp_geometry.h"
#include "geometry/zp_go_plain.h"
#include "graphics/zp_graphics.h"
#include "kernel/math/zp_bounds.h"
#include "kernel/zp_attr.h"
#include "kernel/zp_cpu.h"
#include "kernel/zp_globals.h"
#include "kernel/zp_object_registry.h"
#include "platform/d3d9/null/d3d9_null.h"
#include "script/zp_compiler.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace geometry_test {

// The shared record of what happened, in order.
std::vector<std::string>& RenderTrace();

class TraceGraphics : public ZP_GRAPHICS
{
public:
    void SetClipPlanes(uint32_t count, const float* planes) override;
    void EnableClipPlanes(bool on) override;
    int32_t BeginTechnique(const char* name, int32_t id) override;
    int32_t EndTechnique(const char* name, int32_t id) override;
    // The fixture's geometry service lives outside the kernel, where a reset
    // looks for the service to tell: its targets go before the device is
    // reset and come back after, as a kernel service's do.
    bool ResetDevice() override;
    bool traceTechniques = false;
    const std::unique_ptr<ZP_GEOMETRY>* fixtureGeometry = nullptr;
};

// A scene object that writes "draw NAME" when drawn; with a box when asked.
class DrawnObject : public PlainSceneObject
{
public:
    explicit DrawnObject(ZP_GEOMETRY* owner) : PlainSceneObject(owner, "GeoDrawnObject") {}
    void Render() override;
    OrientedBox* GetBoundingBox() override;
    bool IsInFrustum(const Frustum& frustum) override;
    float GetSortValue() override { return sortValue; }
    // A box of the given half size round the object, placed at centre.
    void SetBox(const Vector3& centre, const Vector3& half);

    // Frustum tests of every drawn object so far.
    static inline int32_t s_frustumTests = 0;
    int32_t draws = 0;
    bool hasBox = false;
    OrientedBox box;
    float sortValue = 0.0f;
};

class RenderTest : public ::testing::Test
{
protected:
    RenderTest();
    ~RenderTest() override;

    // Starts the graphics service (the null back end) and then the geometry
    // service; false when the graphics service cannot start.
    bool Start();
    // The same with graphics of the test's own kind and no camera: the
    // service made, or null when it cannot start.
    template <class Graphics>
    Graphics* StartWith()
    {
        if (!SetD3DBackend("null"))
            return nullptr;
        auto made = std::make_unique<Graphics>();
        Graphics* kept = made.get();
        graphics = std::move(made);
        return StartServices() ? kept : nullptr;
    }
    // The graphics service already made, started in the program folder, and
    // then the geometry service.
    bool StartServices();
    // A drawn object entered into the scene list with a render group.
    ZPUID MakeDrawn(const char* objectName, int32_t group = 0);
    DrawnObject& Drawn(const ZPUID& id);
    // A built-in mesh object entered into the scene list.
    ZPUID MakeMesh(const char* meshName, const char* objectName);
    void SetCamera(const Vector3& eye, const Vector3& target);
    // Phase 1 of the graphics service, the geometry's phase 4, phase 2.
    void Frame();
    NullD3DControls* Controls();
    // A registered setting, put back when the test ends.
    void SetSetting(const char* name, int32_t value);

    ZP_COMPILER compiler;
    ZP_CPU kernel{&compiler};
    ScopedGlobal<ZP_CPU> useKernel{g_kernel, &kernel};
    ZP_ATTRIBUTES attributes;
    ZP_IO_SERVICE files;
    ScopedGlobal<ZP_IO_SERVICE> useFiles{g_ioService, &files};
    // Ids resolve in the kernel's own table, as in the game: the textures and
    // everything else the kernel registers are looked up where they were
    // registered. (A table of the fixture's own left every texture looking
    // dead, so each bind made it again, and a device reset dropped the pool's
    // textures without taking their ids out of the kernel's table.)
    ScopedGlobal<ObjectRegistry> useRegistry{g_objectRegistry, &kernel.GetObjectRegistry()};
    ScopedGlobal<ZPSceneGraph> noScene{g_sceneGraph, nullptr};
    LogCapture log;
    std::unique_ptr<TraceGraphics> graphics;
    std::unique_ptr<ZP_GEOMETRY> geometry;
    std::vector<std::pair<std::string, int32_t>> restoreSettings;
    // Type-54 objects belong to whoever made them.
    std::vector<std::unique_ptr<DrawnObject>> owned;
    ScopedGlobal<ZP_GEOMETRY> useGeometry{g_geometry, nullptr};
};

} // namespace geometry_test
